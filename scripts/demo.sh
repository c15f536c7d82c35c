#!/usr/bin/env bash
# The main job: builds the release zip (scripts/release.sh: the module, the modders' list tool
# vantor-dat for Windows and for Linux, the settings and the players' README) into
# dist/release/, installs it into a stand-in game folder as a player would, and shows the
# module at work in the stand-in game under Wine (Carbon, with a modded track bundle
# redirected), printing a readable transcript of the session; its outputs (the stand-in's
# report lines, the module's Vantor.log and Vantor-opens.log, what vantor-dat said, screenshots)
# go to dist/demo/. The Windows programs run natively or in the
# emulated guest, as this machine needs (scripts/windows-env.sh; VANTOR_EMULATE=1 forces it).
#   VANTOR_BUILD_DIR  build folder for the cross build (default build/demo, apart from the
#                     tests' build/win so that both commands can run at once); the Linux
#                     vantor-dat is built beside it, in the same name with -linux
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"

source scripts/windows-env.sh
choose_windows_path
bash scripts/setup.sh
start_preparing_windows_path

build="${VANTOR_BUILD_DIR:-build/demo}"
echo "== Building the stand-in game into $build"
cmake -S . -B "$build" -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-i686.cmake -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j"$(nproc)" --target standin >/dev/null
standin="$build/standin/standin.exe"
VANTOR_BUILD_DIR="$build" VANTOR_RELEASE_DIR=dist/release bash scripts/release.sh
zip="$(ls dist/release/Vantor-*.zip | grep -v -- -symbols.zip)"
finish_preparing_windows_path

rm -rf dist/demo
mkdir -p dist/demo/screenshots

echo "== Laying out a Carbon game folder"
game="$(mktemp -d /tmp/vantor-demo.XXXXXX)"
trap 'rm -rf "$game"' EXIT
mkdir -p "$game/TRACKS"
cp "$standin" "$game/standin.exe"
echo "== Unpacking $zip into it, as a player would (Vantor.asi, loaded by the game as an ASI loader would)"
(cd "$game" && cmake -E tar xf "$root/$zip")
printf 'Carbon world bundle\r\n' > "$game/TRACKS/L5RA.BUN"
printf 'STREAML5RA: the original track\r\n' > "$game/TRACKS/STREAML5RA.BUN"
mkdir -p "$game/MODS/DemoTrack/TRACKS"
printf 'STREAML5RA: the MODDED track, served through Vantor.dat\r\n' > "$game/MODS/DemoTrack/TRACKS/STREAML5RA.BUN"
# A second mod, listed while the game runs.
mkdir -p "$game/MODS/NewerTrack/TRACKS"
printf 'STREAML5RA: the NEWER mod, listed while the game runs\r\n' > "$game/MODS/NewerTrack/TRACKS/STREAML5RA.BUN"
sed -i -e 's/^SkipFE = 0/SkipFE = 1/' -e 's/^TraceFileOpens = 0/TraceFileOpens = 1/' \
    -e 's/^ReloadRedirectList = 0/ReloadRedirectList = 1/' "$game/MODS/Vantor.ini"
printf '812.5 -20.5 300 90 Bridge jump\r\n-1500 12 2210.25 180 Harbour\r\n' > "$game/GamePositions.txt"
cat > "$game/session.txt" <<'SCRIPT'
# The demo session: front end, then free roam; open the redirected and a plain track file;
# list a newer mod first while the game runs (ReloadRedirectList = 1) and open the track again;
# then a menu session: show the menu, browse, teleport, name the car's position, hide the menu.
wait 5
open TRACKS\STREAML5RA.BUN
open TRACKS\L5RA.BUN
run tools\vantor-dat.exe build --game . --mods MODS\NewerTrack --first
pause 1000
open TRACKS\STREAML5RA.BUN
state freeroam
car 10 2 30 8192
wait 3
shot 1-before-menu.png
key F1
wait 2
shot 2-menu.png
key F8
wait
key F7
wait 3
shot 3-after-teleport.png
key F9
wait 2
type Pit lane
wait
shot 4-naming.png
key F9
wait
key F1
wait 3
shot 5-menu-hidden.png
SCRIPT

echo "-- The positions list at start (GamePositions.txt):"
sed 's/^/  /' "$game/GamePositions.txt"
echo "== Running vantor-dat and the session under Wine (Xvfb)"
mkdir -p "$game/out"
status=0
# Vantor.dat from the mod folder by the Linux vantor-dat, in the Wine session that then runs the
# game, so that it names that session's prefix: paths as Wine shows them to the game (the game
# folder is outside the prefix's drives, so on Z:, which is / in every prefix). Then the same list
# checked by vantor-dat.exe; a start as a different build of the game, where the module asks and
# the session answers Yes; the session proper, as the supported build; and what vantor-dat
# explain makes of the session's file-open trace.
game_dir="$(printf %q "$game")"
run_windows --copy "$game" --prefix "$root/$build/wineprefix" -- "
  cd $game_dir || exit 1
  status=0
  {
    tools/vantor-dat --version &&
    tools/vantor-dat build --wine --game $game_dir --mods $game_dir/MODS/DemoTrack &&
    tools/vantor-dat check --wine MODS/Vantor.dat --game $game_dir &&
    tools/vantor-dat list MODS/Vantor.dat
  } > out/dat-build.txt 2>&1 || status=\$?
  wine tools/vantor-dat.exe check 'MODS\\Vantor.dat' --game . > out/dat-check.txt 2>&1 || status=\$?
  wine standin.exe --edition carbon --entry-point other --module Vantor.asi --do 'box yes' --do quit \
    > out/build-check.jsonl 2> out/wine.log || status=\$?
  wine standin.exe --edition carbon --entry-point supported --module Vantor.asi --script session.txt \
    > out/session.jsonl 2>> out/wine.log || status=\$?
  tools/vantor-dat explain --game $game_dir --mods $game_dir/MODS/DemoTrack > out/explain.txt 2>&1 || true
  exit \$status" || status=$?
cp "$game"/out/* dist/demo/
# The module's own logs of the session, and of the start before it (Vantor.log.1).
for log in Vantor.log Vantor.log.1 Vantor-opens.log; do
  if [ -e "$game/MODS/$log" ]; then cp "$game/MODS/$log" dist/demo/; fi
done

echo "-- vantor-dat (Linux) builds and checks the list, in the session's Wine prefix:"
sed 's/^/  /' dist/demo/dat-build.txt
for shot in "$game"/[0-9]-*.png; do
  [ -e "$shot" ] && cp "$shot" dist/demo/screenshots/
done

echo "-- The same list checked by vantor-dat.exe under Wine, as the game sees it:"
sed 's/^/  /' dist/demo/dat-check.txt
echo
python3 - "$root/dist/demo/session.jsonl" "$game" "$root/dist/demo/screenshots" "$status" \
        "$root/dist/demo/build-check.jsonl" <<'PY'
import json, os, sys
lines_path, game, shots_dir, status, check_path = sys.argv[1], sys.argv[2], sys.argv[3], int(sys.argv[4]), sys.argv[5]

def read_events(path):
    found = []
    for raw in open(path, encoding="utf-8", errors="replace"):
        raw = raw.strip()
        if raw.startswith("{"):
            try:
                found.append(json.loads(raw))
            except ValueError:
                pass
    return found

print("-- Start as a different build of Carbon:")
for e in read_events(check_path):
    if e["event"] == "entry_point":
        print(f"Build check: the game's entry point {e['value']}, supported build {e['supported']}")
    elif e["event"] == "message_box":
        print(f"  message box \"{e['caption']}\":")
        for line in e["text"].split("\n"):
            print(f"    | {line}")
        print(f"  answered: {e['answer']}")
    elif e["event"] == "memory" and e.get("when") == "after_module":
        print(f"  after Yes the module kept its Carbon adapter: code byte {e['code_byte']}, front-end flag {e['front_end_flag']}")
print()
print("-- The session, as the supported build:")
events = read_events(lines_path)

def first(name, **match):
    for e in events:
        if e["event"] == name and all(e.get(k) == v for k, v in match.items()):
            return e
    return None

out = []
say = out.append
MENU_KEYS = {"F5": "the positions list is reloaded from its file", "NUMPAD0": "the positions list is reloaded",
             "F6": "the previous position is selected", "NUMPAD4": "the previous position is selected",
             "F7": "teleport to the selected position", "NUMPAD5": "teleport to the selected position",
             "F8": "the next position is selected", "NUMPAD6": "the next position is selected",
             "F10": "the selected position is deleted", "DELETE": "the selected position is deleted"}
menu_shown = naming = False
start = first("start")
if start:
    say(f"Stand-in game: {start['edition']}, image at {start['image']}, folder {start['folder']}")
    say(f"  probe file present: {'yes' if start['probe_present'] else 'no'}")
ep = first("entry_point")
if ep:
    verdict = "matches the supported build" if ep["matches"] else "differs from the supported build"
    say(f"Build check: the game's entry point {ep['value']} {verdict} ({ep['supported']})")
boxes = [e for e in events if e["event"] == "message_box"]
for b in boxes:
    say(f"  message box \"{b['caption']}\": {b['text']!r} -> {b['answer'] or 'not answered'}")
if ep and not boxes:
    say("  no message box shown")
mod = first("module")
if mod:
    say(f"Module {mod['path']}: {'loaded' if mod['loaded'] else 'NOT loaded (error %s)' % mod.get('error')}")
before, after = first("memory", when="before_module"), first("memory", when="after_module")
if before and after:
    patched = []
    if "front_end_flag" in after:
        patched.append(f"front-end flag at {after['front_end_flag_address']}: {before['front_end_flag']} -> {after['front_end_flag']}")
    if "code_byte" in after:
        patched.append(f"code byte at {after['code_byte_address']}: {before['code_byte']} -> {after['code_byte']}")
    changed = any(before.get(k) != after.get(k) for k in ("front_end_flag", "code_byte"))
    if start:
        say(f"Edition detected by the module: {start['edition'] if changed else 'none visible (no patch applied)'}")
    say("Patches applied:")
    for p in patched:
        say("  " + p)
window = first("window")
device = first("device_created")
proc = first("window_procedure")
if window and device:
    say(f"Window: {'Unicode' if window['unicode'] else 'ANSI'}, {window['width']}x{window['height']}; "
        f"Direct3D 9 device {'created' if device['ok'] else 'FAILED ' + device['result']}; "
        f"window procedure {'subclassed by the module' if proc and proc['replaced'] else 'not subclassed'}")
for e in events:
    kind = e["event"]
    if kind == "file_opened":
        if e["opened"]:
            original = None
            try:
                with open(os.path.join(game, e["name"].replace("\\", "/")), "rb") as f:
                    original = f.read().decode("latin-1")
            except OSError:
                pass
            note = " (redirected: the file on disk holds %r)" % original.strip() if original is not None and original != e["content"] else ""
            say(f"Opened {e['name']}: {e['content'].strip()!r}{note}")
        else:
            say(f"Opened {e['name']}: failed, error {e['error']}")
    elif kind == "program_ended":
        if e["started"]:
            say(f"Ran {e['command']} beside the game: exit code {e['exit_code']}")
            for line in e["output"].splitlines():
                if line.strip():
                    say("  | " + line.rstrip())
        else:
            say(f"Could not run {e['command']}: error {e['error']}")
    elif kind == "keys_posted":
        keys = e.get("keys") or e.get("text")
        if "keys" in e:
            for key in str(keys).split():
                key = key.strip("[]\",")
                if key == "F1":
                    menu_shown = not menu_shown
                    if menu_shown:
                        say("Key F1: the menu is shown; the game's DirectInput keyboard and mouse read blank")
                    elif naming:
                        say("Key F1: the menu is hidden; the name typed so far is dropped")
                    else:
                        say("Key F1: the menu is hidden; the game reads its keyboard and mouse again")
                    naming = False
                elif menu_shown and (key in MENU_KEYS or key in ("F9", "INSERT")):
                    if key in ("F9", "INSERT"):
                        say("Key %s: %s" % (key, "the name is confirmed and the position added to the list" if naming
                                            else "the game is asked for the car's position; type a name, then F9"))
                        naming = not naming
                    elif not naming:
                        say(f"Key {key}: {MENU_KEYS[key]}")
                else:
                    say(f"Key {key}")
        else:
            say(f"Typed {keys!r}" + (" as the new position's name" if naming and menu_shown else ""))
    elif kind == "change":
        say(f"  frame {e['frame']}: {e['name']} = {e['value']}")
    elif kind == "hot_position_saved":
        say(f"Game wrote its HotPosition file {e.get('path')}: car {e.get('car')}, heading {e.get('heading')}")
    elif kind == "hot_position_loaded":
        say(f"Game read its HotPosition file {e.get('path')}: " +
            (f"car placed at {e['car']}, heading {e['heading']}" if e["ok"] else e.get("reason", "failed")))
    elif kind == "device_reset":
        say(f"Device reset: {'ok' if e['ok'] else e['result']}")
    elif kind == "screenshot":
        name = os.path.basename(e["path"].replace("\\", "/"))
        if e.get("ok"):
            say(f"Screenshot {os.path.join(shots_dir, name)} ({e['width']}x{e['height']})")
        else:
            say(f"Screenshot {name}: failed")
    elif kind in ("error", "timeout"):
        say(f"{kind.upper()}: {e}")
positions_file = os.path.join(game, "GamePositions.txt")
if os.path.exists(positions_file):
    say("Positions list after exit (GamePositions.txt):")
    for line in open(positions_file, encoding="latin-1").read().splitlines():
        say("  " + line)
# The module saves its settings when it is unloaded: once it has handed out its Direct3D
# proxy it stays loaded until the process ends, after the stand-in's own report of the file.
settings_path = os.path.join(game, "MODS", "Vantor.ini")
if os.path.exists(settings_path):
    say("Settings written at exit (MODS\\Vantor.ini):")
    for line in open(settings_path, encoding="latin-1").read().splitlines():
        say("  " + line)
else:
    say("Settings file: not written")
log_path = os.path.join(game, "MODS", "Vantor.log")
if os.path.exists(log_path):
    say("What the module decided (MODS\\Vantor.log, a few of its lines):")
    for line in open(log_path, encoding="utf-8", errors="replace").read().splitlines():
        if any(k in line for k in (" Edition ", " Build check", " Game patch", " Redirect list", " Hooked ",
                                   " Direct3D 9 device ", " DirectInput device ", " Saved ", " At exit",
                                   " Vantor stopped")):
            say("  " + line)
end = first("exit")
say(f"Session ended: exit code {status}" + (f" after {end['frames']} frames" if end else ""))
say(f"Raw event lines: {lines_path}")
print("\n".join(out))
PY
echo
echo "-- What the session's file-open trace says about the list (vantor-dat explain):"
sed 's/^/  /' dist/demo/explain.txt
echo
echo "dist/: $(cd dist && find . -type f | sort | tr '\n' ' ')"
exit "$status"
