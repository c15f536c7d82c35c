#!/usr/bin/env bash
# Runs a shell command in the emulated test guest (qemu-system-x86_64 under software
# emulation) and exits with the command's status.
#
#   run.sh --image DIR [options] -- COMMAND
#     --share DIR[:MODE]   make a host folder visible in the guest at the same path; MODE is
#                          overlay (default: read-only, with a writable layer that is thrown
#                          away), ro, or copy (copied onto the guest's disk before the command
#                          and back to the host after it)
#     --live               the command's output goes live to standard output (stdout and
#                          stderr merged); otherwise each goes to its own stream at the end
#     --persist            keep the guest disk's changes (used once, to provision the image)
#     --timeout SECONDS    (default 5400)
# Guests on one machine take turns: at most VANTOR_GUEST_SLOTS run at once (default: one per
# two cores), since emulated processors sharing too few cores slow every guest past its tests'
# time limits.
# COMMAND runs with bash, as root, in the current folder when that is shared.
# Exit status: the command's; 124 on timeout; 125 when the guest gave no status.
#
# Guest CPU: Nehalem. With QEMU 7.2's "max" model the guest kernel faults on 32-bit Wine's
# IRET (SMAP) and kills every Wine process, and without SMAP llvmpipe's AVX code crashes after
# a Direct3D 9 device reset; Nehalem has neither, and is the faster of the two.
set -euo pipefail
image=""; shares=(); live=0; persist=0; timeout=5400
while (($#)); do
  case "$1" in
    --image) image="$2"; shift 2 ;;
    --share) shares+=("$2"); shift 2 ;;
    --live) live=1; shift ;;
    --persist) persist=1; shift ;;
    --timeout) timeout="$2"; shift 2 ;;
    --) shift; break ;;
    *) echo "run.sh: unknown option $1" >&2; exit 2 ;;
  esac
done
[ -n "$image" ] && (($#)) || { sed -n '2,22p' "$0" >&2; exit 2; }

slots="${VANTOR_GUEST_SLOTS:-$(( $(nproc) / 2 > 0 ? $(nproc) / 2 : 1 ))}"
mkdir -p /tmp/vantor-guest-slots
waited=0
while :; do
  for ((i = 0; i < slots; i++)); do
    exec 8> "/tmp/vantor-guest-slots/$i"
    flock -n 8 && break 2
  done
  exec 8>&-
  ((waited)) || echo "guest: waiting for one of the $slots guest slots of this machine" >&2
  waited=1
  sleep 2
done

ctl="$(mktemp -d /tmp/vantor-guest.XXXXXX)"
trap 'rm -rf "$ctl"' EXIT
devices=(-virtfs "local,path=$ctl,mount_tag=ctl,security_model=none,id=ctl")
: > "$ctl/mounts"
n=0
for share in "${shares[@]}"; do
  dir="${share%:*}"; mode="${share##*:}"
  [ "$dir" = "$share" ] && mode=overlay
  dir="$(cd "$dir" && pwd)"
  readonly=",readonly=on"; [ "$mode" = copy ] && readonly=""
  devices+=(-virtfs "local,path=$dir,mount_tag=s$n,security_model=none,id=s$n$readonly")
  echo "s$n $dir $mode" >> "$ctl/mounts"
  n=$((n + 1))
done
{ printf 'cd %q 2>/dev/null || true\n' "$PWD"; printf '%s\n' "$*"; } > "$ctl/cmd.sh"
((live)) && : > "$ctl/live"

snapshot=",snapshot=on"; ((persist)) && snapshot=""
# The serial port carries the kernel's console too: its power-off notices are not the command's.
power_off_notices_dropped() {
  grep --line-buffered -v -E '^\[ *[0-9]+\.[0-9]+\] (sysrq: Power Off|reboot: Power down)'$'\r''?$' || true
}
qemu_status=0
timeout "$timeout" qemu-system-x86_64 \
  -accel tcg,thread=multi -cpu Nehalem -smp 2 -m 3072 \
  -nodefaults -no-user-config -display none -no-reboot -serial stdio \
  -kernel "$image/vmlinuz" -initrd "$image/initrd.img" \
  -append "root=/dev/vda rw init=/usr/local/sbin/vantor-init console=ttyS0 quiet loglevel=3 panic=1 mitigations=off tsc=unstable" \
  -drive "file=$image/root.img,format=raw,if=virtio,cache=unsafe$snapshot" \
  "${devices[@]}" < /dev/null | power_off_notices_dropped || qemu_status=${PIPESTATUS[0]}

if ! ((live)); then
  [ -f "$ctl/stdout" ] && cat "$ctl/stdout"
  [ -f "$ctl/stderr" ] && cat "$ctl/stderr" >&2
fi
if [ -s "$ctl/status" ]; then
  exit "$(cat "$ctl/status")"
elif [ "$qemu_status" = 124 ]; then
  echo "guest: no result within $timeout s" >&2; exit 124
fi
echo "guest: the guest stopped without a result (qemu exit status $qemu_status)" >&2
exit 125
