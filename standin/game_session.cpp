/*
 * Runs one scripted game session from start to exit and reports its progress as JSON lines.
 * Session::Run arms the message box answers, prepares the game memory and loads the module before
 * it creates the window, renderer and input devices, then hands the script's commands to Execute.
 * Verbs that let time pass go through RunFrame, where messages, trigger flags, input and drawing
 * follow a fixed order. The region watch is compared between these steps, so that a change in game
 * memory can be tied to the step it came from. Once quit_ is set, the remaining commands are
 * skipped and teardown begins.
 */
#include "game_session.h"

#include "event_output.h"
#include "game_window.h"
#include "host_memory.h"
#include "input_devices.h"
#include "message_box_watcher.h"
#include "region_watch.h"
#include "scene_renderer.h"
#include "support/child_process.h"

#include <windows.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <thread>

namespace {

// Limits the file content shown by "open" and the program output shown by "run". Hot position
// files are read under a larger limit of their own.
constexpr std::size_t MAX_REPORTED_CONTENT = 4096;
// Frames an "until" runs at most when the script names no count.
constexpr int DEFAULT_UNTIL_FRAMES = 200;

// `size` is the length of the whole file while `bytes` may be cut at the reader's limit: a
// 10000-byte file read with a limit of 4096 gives size 10000 and 4096 bytes. `error` is set only
// when the open fails.
struct FileContent {
    bool opened = false;
    DWORD error = 0;
    std::string bytes;
    long long size = 0;
};

// The share mode admits other readers, writers and deleters, so a file that another handle still
// holds open for writing can be read too, if that handle shares reading.
FileContent ReadThroughCreateFile(const std::wstring& name, std::size_t limit) {
    FileContent content;
    HANDLE file =
        CreateFileW(name.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        content.error = GetLastError();
        return content;
    }
    content.opened = true;
    LARGE_INTEGER size = {};
    if (GetFileSizeEx(file, &size)) content.size = size.QuadPart;
    char buffer[4096];
    DWORD read = 0;
    // Takes no more than the limit still allows: with a limit of 6000, a first read of 4096 bytes
    // goes in whole and a second full one adds 1904. A read of 0 bytes is the end of the file; a
    // failed read also ends the loop and keeps what came before.
    while (content.bytes.size() < limit && ReadFile(file, buffer, sizeof buffer, &read, nullptr) && read > 0)
        content.bytes.append(buffer, std::min<std::size_t>(read, limit - content.bytes.size()));
    CloseHandle(file);
    return content;
}

// Replaces an existing file and writes the bytes as they are, with no newline translation. True
// only when the whole text was written.
bool WriteThroughCreateFile(const std::wstring& name, const std::string& text) {
    HANDLE file = CreateFileW(name.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    DWORD written = 0;
    BOOL ok = WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    CloseHandle(file);
    return ok && written == text.size();
}

// The module's build check reads this field of the main image: the game's header says
// where it starts. Only the in-memory copy changes; the process has started already.
void SetEntryPoint(std::uint32_t absolute) {
    // The 32-bit value at 0x3C is the offset of the PE header, and the entry point field lies 0x28
    // into it: 4 bytes of signature, 20 of file header, 16 of optional header. The field holds an
    // offset from the image base, so 0x401000 is stored as 0x1000. The page is made writable for
    // the store and then gets its old protection back.
    auto* image = reinterpret_cast<std::uint8_t*>(GetModuleHandleW(nullptr));
    std::uint32_t peOffset = *reinterpret_cast<std::uint32_t*>(image + 0x3C);
    auto* field = reinterpret_cast<std::uint32_t*>(image + peOffset + 0x28);
    DWORD old = 0;
    VirtualProtect(field, sizeof *field, PAGE_READWRITE, &old);
    *field = absolute - 0x400000;
    VirtualProtect(field, sizeof *field, old, &old);
}

// Adds the same 0x400000 that SetEntryPoint takes off, wherever the image really sits, so the
// result compares directly with the edition's `entryPoint`.
std::uint32_t CurrentEntryPoint() {
    auto* image = reinterpret_cast<std::uint8_t*>(GetModuleHandleW(nullptr));
    std::uint32_t peOffset = *reinterpret_cast<std::uint32_t*>(image + 0x3C);
    return *reinterpret_cast<std::uint32_t*>(image + peOffset + 0x28) + 0x400000;
}

// Ends the process with code 3 even while the main thread hangs. The detached thread holds only
// its own copy of `seconds`, so it needs nothing of the session. Zero or a negative number means
// no time limit.
void StartWatchdog(int seconds) {
    if (seconds <= 0) return;
    std::thread([seconds] {
        Sleep(static_cast<DWORD>(seconds) * 1000);
        Report(JsonLine("timeout").Number("seconds", seconds));
        TerminateProcess(GetCurrentProcess(), 3);
    }).detach();
}

class Session {
  public:
    explicit Session(const SessionOptions& options) : options_(options), memory_(*options.edition, watch_) {}

    int Run();

  private:
    void LoadModule();
    void UnloadModule();
    void Execute(const ScriptCommand& command);
    void RunFrame();
    void RunUntilInput(InputDevices::Device device, int maxFrames, const std::string& name);
    void RunProgram(const std::string& commandLine);
    void SendHardwareKey(const ScriptKey& key, bool down, bool up);
    void Poke(std::uint32_t address, int size, std::uint32_t value);
    void PlayGame();
    void SaveHotPosition();
    void LoadHotPosition();
    void ReportChanges();
    void ReportSettingsFile();
    void ReportMemory(const char* when);

    // A reference, so the options must outlive the session.
    const SessionOptions& options_;
    // Must stay declared before `memory_`, which is constructed with it.
    RegionWatch watch_;
    HostMemory memory_;
    MessageBoxWatcher boxes_;
    HMODULE module_ = nullptr;
    std::unique_ptr<GameWindow> window_;
    std::unique_ptr<SceneRenderer> renderer_;
    std::unique_ptr<InputDevices> input_;
    // The last known value under each name; ReportChanges reports against it.
    std::map<std::string, std::string> watched_;
    int frame_ = 0;
    // Set by the "quit" verb or by a closed window; the loops that run frames test it.
    bool quit_ = false;
};

int Session::Run() {
    const EditionInfo& edition = *options_.edition;
    wchar_t folder[MAX_PATH] = {};
    GetCurrentDirectoryW(MAX_PATH, folder);
    Report(JsonLine("start")
               .Text("edition", edition.name)
               .Text("key", edition.key)
               .Hex("image",
                    static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(GetModuleHandleW(nullptr))))
               .Wide("folder", folder)
               .Flag("probe_present", GetFileAttributesW(edition.probeFile) != INVALID_FILE_ATTRIBUTES));
    StartWatchdog(options_.timeoutSeconds);

    // The answers are armed before the watcher starts and before the module is loaded, so a
    // message box shown during the load already finds its answer. Execute has no branch for "box"
    // and passes over it later.
    for (const auto& command : options_.commands) {
        if (command.verb != "box") continue;
        MessageBoxWatcher::Answer answer;
        answer.buttonName = command.words[0];
        answer.buttonId = MessageBoxWatcher::ButtonId(answer.buttonName);
        std::size_t captionStart = command.rest.find_first_of(" \t");
        // The first blank ends the button name and the rest is the caption, inner spaces kept: "ok
        // Some title" gives the caption "Some title". Without further text the caption is left as
        // it was.
        if (captionStart != std::string::npos) {
            std::size_t first = command.rest.find_first_not_of(" \t", captionStart);
            if (first != std::string::npos) answer.caption = WideFromUtf8(command.rest.substr(first));
        }
        boxes_.Arm(std::move(answer));
    }
    boxes_.Start();

    // Has to come before LoadModule, since the module's build check reads this field.
    if (options_.entryPoint) SetEntryPoint(*options_.entryPoint);
    Report(JsonLine("entry_point")
               .Hex("value", CurrentEntryPoint())
               .Hex("supported", edition.entryPoint)
               .Flag("matches", CurrentEntryPoint() == edition.entryPoint));

    // The memory is filled before the module is loaded, so the comparison after the load shows
    // what changed during it.
    memory_.Prepare(options_.gameState, options_.track);
    Report(JsonLine("game_memory").Hex("begin", watch_.Begin()).Hex("end", watch_.End()));
    ReportMemory("before_module");
    if (options_.loadModule) LoadModule();
    watch_.Compare("module_load");
    ReportMemory("after_module");

    window_ = std::make_unique<GameWindow>(edition.unicodeWindow, options_.showWindow, options_.width,
                                           options_.height, edition.name);
    renderer_ = std::make_unique<SceneRenderer>(window_->Handle(), options_.width, options_.height,
                                                options_.fullScreen, options_.cachedStates);
    Report(JsonLine("window_procedure").Flag("replaced", window_->ProcedureReplaced()));
    input_ = std::make_unique<InputDevices>(window_->Handle(), options_.exclusiveKeyboard);
    // Seeds the known values, so that ReportChanges reports later differences and not the starting
    // state.
    for (const auto& [name, value] : memory_.Watched()) watched_[name] = value;
    watched_["window_procedure_replaced"] = window_->ProcedureReplaced() ? "true" : "false";

    for (const auto& command : options_.commands) {
        if (quit_) break;
        Execute(command);
    }
    // One more frame lets the last command take effect: a "trigger" at the end of the script only
    // raises a flag, which the next frame's PlayGame acts on.
    if (!quit_) RunFrame();

    // The input devices, renderer and window go while the module is still loaded, because the
    // device may be the module's proxy and its code must still be there. The comparison before the
    // unload keeps changes made up to then apart from those of the unload itself.
    input_->Release();
    renderer_->Release();
    window_.reset();
    watch_.Compare("session_end");
    UnloadModule();
    watch_.Compare("module_unload");
    ReportSettingsFile();
    boxes_.Stop();
    Report(JsonLine("exit").Number("code", 0).Number("frames", frame_));
    return 0;
}

void Session::LoadModule() {
    HMODULE module = LoadLibraryW(options_.modulePath.c_str());
    // Read at once, before another call can replace the error code.
    DWORD error = module ? 0 : GetLastError();
    JsonLine line("module");
    line.Wide("path", options_.modulePath).Flag("loaded", module != nullptr);
    if (!module) line.Number("error", error);
    Report(line);
    module_ = module;
}

void Session::UnloadModule() {
    if (!module_) return;
    BOOL freed = FreeLibrary(module_);
    module_ = nullptr;
    Report(JsonLine("module_unloaded").Flag("ok", freed != FALSE));
}

void Session::ReportMemory(const char* when) {
    JsonLine line("memory");
    line.Text("when", when);
    memory_.Describe(line);
    Report(line);
}

// Called after the unload, so it shows the file as the module left it. The path is relative to the
// current folder; a file that can't be opened is reported as not existing, without content.
void Session::ReportSettingsFile() {
    std::filesystem::path path = std::filesystem::path(L"MODS") / L"Vantor.ini";
    std::ifstream file(path, std::ios::binary);
    JsonLine line("settings_file");
    line.Wide("path", path.wstring()).Flag("exists", static_cast<bool>(file));
    if (file) {
        std::ostringstream text;
        text << file.rdbuf();
        line.Text("content", text.str());
    }
    Report(line);
}

// Expects commands that were already checked: words are indexed, numbers converted and key lookups
// dereferenced with no test here. A verb without a branch does nothing.
void Session::Execute(const ScriptCommand& command) {
    const auto& words = command.words;
    const std::string& verb = command.verb;
    if (verb == "wait") {
        // "wait" without a number runs one frame.
        long long frames = words.empty() ? 1 : std::stoll(words[0]);
        for (long long i = 0; i < frames && !quit_; ++i) RunFrame();
    } else if (verb == "until") {
        RunUntilInput(words[0] == "keyboard" ? InputDevices::Device::Keyboard : InputDevices::Device::Mouse,
                      words.size() == 2 ? std::stoi(words[1]) : DEFAULT_UNTIL_FRAMES, words[0]);
    } else if (verb == "input") {
        std::vector<InputDevices::Call> order;
        for (const auto& word : words) {
            InputDevices::Call call;
            // Words that don't parse as a call are left out of the order.
            if (InputDevices::ParseCall(word, call)) order.push_back(call);
        }
        input_->SetReadOrder(std::move(order));
    } else if (verb == "key") {
        for (const auto& name : words) window_->PostKeyPress(*FindScriptKey(name));
        Report(JsonLine("keys_posted").Text("keys", command.rest));
    } else if (verb == "type") {
        for (char c : command.rest) window_->PostKeyPress(*KeyForCharacter(c));
        Report(JsonLine("keys_posted").Text("text", command.rest));
    } else if (verb == "hwkey" || verb == "hwdown" || verb == "hwup") {
        // "hwkey" sends both press and release, "hwdown" the press only and "hwup" the release
        // only; each flag excludes just the one opposite verb.
        for (const auto& name : words)
            SendHardwareKey(*FindScriptKey(name), verb != "hwup", verb != "hwdown");
    } else if (verb == "hwmouse") {
        // Without a third word the button stays empty and falls through to None.
        const std::string button = words.size() == 3 ? words[2] : "";
        window_->SendHardwareMouse(std::stoi(words[0]), std::stoi(words[1]),
                                   button == "click"  ? GameWindow::Button::Click
                                   : button == "down" ? GameWindow::Button::Down
                                   : button == "up"   ? GameWindow::Button::Up
                                                      : GameWindow::Button::None);
    } else if (verb == "state") {
        std::int32_t state = words[0] == "frontend"   ? GAME_STATE_FRONT_END
                             : words[0] == "freeroam" ? GAME_STATE_FREE_ROAM
                                                      : static_cast<std::int32_t>(std::stol(words[0]));
        memory_.SetGameState(state);
    } else if (verb == "car") {
        // Starts from the present placement, so the heading is kept when only three coordinates
        // are given.
        CarPlacement car = memory_.Car();
        car.x = std::stof(words[0]);
        car.y = std::stof(words[1]);
        car.z = std::stof(words[2]);
        if (words.size() == 4) car.heading = static_cast<std::uint16_t>(std::stoul(words[3]));
        memory_.SetCar(car);
    } else if (verb == "track") {
        memory_.SetTrack(words[0] == "none" ? std::nullopt : std::optional<std::string>(words[0]));
    } else if (verb == "trigger") {
        // Any word other than "save" raises the load flag.
        memory_.RaiseTrigger(words[0] == "save");
    } else if (verb == "poke") {
        Poke(*ParseScriptHex(words[0]), std::stoi(words[1]), *ParseScriptHex(words[2]));
    } else if (verb == "open") {
        FileContent content = ReadThroughCreateFile(WideFromUtf8(command.rest), MAX_REPORTED_CONTENT);
        JsonLine line("file_opened");
        line.Text("name", command.rest).Flag("opened", content.opened);
        if (content.opened) {
            line.Number("size", content.size).Text("content", content.bytes);
        } else {
            line.Number("error", content.error);
        }
        Report(line);
    } else if (verb == "run") {
        RunProgram(command.rest);
    } else if (verb == "pause") {
        // Runs at least one frame, even for "pause 0". The time is checked between frames, so the
        // pause can last longer than asked by part of a frame.
        const ULONGLONG end = GetTickCount64() + std::stoull(words[0]);
        do {
            RunFrame();
        } while (!quit_ && GetTickCount64() < end);
    } else if (verb == "reset") {
        bool fullScreen = options_.fullScreen;
        // A mode word at the end is taken off first, so that what remains is a width and height or
        // nothing: "800 600 windowed" leaves 800 and 600, and "fullscreen" alone keeps the size.
        // Parts left out come from the session's options, not from an earlier reset.
        std::vector<std::string> size = words;
        if (!size.empty() && (size.back() == "fullscreen" || size.back() == "windowed")) {
            fullScreen = size.back() == "fullscreen";
            size.pop_back();
        }
        int width = size.empty() ? options_.width : std::stoi(size[0]);
        int height = size.empty() ? options_.height : std::stoi(size[1]);
        renderer_->Reset(width, height, fullScreen);
    } else if (verb == "shot") {
        renderer_->ShootNextFrame(
            std::filesystem::absolute(std::filesystem::path(WideFromUtf8(command.rest))));
        // The request applies to the next frame, so one is run here for the shot to be taken
        // within this command.
        RunFrame();
    } else if (verb == "report") {
        watch_.Compare("report");
        ReportMemory("now");
        Report(JsonLine("window_procedure").Flag("replaced", window_->ProcedureReplaced()));
    } else if (verb == "quit") {
        quit_ = true;
    }
}

void Session::RunProgram(const std::string& commandLine) {
    // The game waits for it; the stand-in's guard ends a session that hangs.
    const ChildRun run = RunChild(WideFromUtf8(commandLine), {}, CREATE_NO_WINDOW);
    JsonLine line("program_ended");
    line.Text("command", commandLine).Flag("started", run.started);
    if (run.started) {
        line.Number("exit_code", run.exitCode).Text("output", run.output.substr(0, MAX_REPORTED_CONTENT));
    } else {
        // When the program didn't start, `output` is reported as the error text instead.
        line.Text("error", run.output);
    }
    Report(line);
}

void Session::RunFrame() {
    ++frame_;
    watch_.SetFrame(frame_);
    // A closed window ends the frame here: the game neither acts on its flags nor draws, and quit_
    // stops the script.
    if (!window_->Pump()) {
        Report(JsonLine("window_closed").Number("frame", frame_));
        quit_ = true;
        return;
    }
    // What the module stored since the last frame, in the window's messages among others,
    // shows before the game acts on it.
    watch_.Compare("frame");
    PlayGame();
    // Comes after the flags were read. Underground 2's game data shares the load flag's 32 bits: a
    // 1 followed by 5A C3 17 reads as 0x17C35A01 and not as 1, so refreshing first would hide a
    // flag raised since the last frame.
    memory_.RefreshGameData();
    input_->Poll(frame_);
    renderer_->DrawFrame(frame_, memory_.GameState(), memory_.Car());
    // Last, so that it sees the values after the flags were handled and the input was polled.
    ReportChanges();
}

// The system passes a hardware key to its low-level hooks (where DirectInput takes it) before
// it queues the key's message for the window: once the window has the key's last message,
// DirectInput holds the key's records. A keyboard taken exclusively leaves the window without
// key messages: then the records themselves are waited for.
void Session::SendHardwareKey(const ScriptKey& key, bool down, bool up) {
    // The counts are taken before anything is sent, so earlier presses of the same key don't pass
    // for this one.
    const unsigned downs = window_->KeyDowns(key.virtualKey);
    const unsigned ups = window_->KeyUps(key.virtualKey);
    const DWORD waiting = input_->KeyboardRecordsWaiting();
    // Press and release make one record each: with 3 records waiting, "hwkey" waits until there
    // are 5.
    const DWORD events = (down ? 1 : 0) + (up ? 1 : 0);
    const auto reachedWindow = [&] {
        // The release is the last message when one is sent, so it alone is waited for; otherwise
        // the press is.
        return up ? window_->KeyUps(key.virtualKey) != ups : window_->KeyDowns(key.virtualKey) != downs;
    };
    const auto arrived = [&] {
        return options_.exclusiveKeyboard ? input_->KeyboardRecordsWaiting() >= waiting + events
                                          : reachedWindow();
    };
    const UINT sent = window_->SendHardwareKey(key, down, up, arrived);
    JsonLine line("hardware_key");
    // Tests the condition again after the send, so the report tells whether the key really
    // arrived. With an exclusive keyboard, "arrived" can be true while "released" or "pressed" is
    // false, as those two count window messages.
    line.Number("vk", key.virtualKey).Number("sent", sent).Flag("arrived", arrived());
    if (up) line.Flag("released", window_->KeyUps(key.virtualKey) != ups);
    if (!up) line.Flag("pressed", window_->KeyDowns(key.virtualKey) != downs);
    Report(line);
}

void Session::RunUntilInput(InputDevices::Device device, int maxFrames, const std::string& name) {
    int frames = 0;
    bool met = false;
    // The device is asked only after a frame has run, so input is met after one frame at the
    // earliest. A limit of 0 runs no frame and reports false.
    while (!met && frames < maxFrames && !quit_) {
        RunFrame();
        ++frames;
        met = input_->Delivered(device);
    }
    Report(JsonLine("until").Text("device", name).Flag("met", met).Number("frames", frames));
}

// A store by something other than the game: the region watch shows it as such.
void Session::Poke(std::uint32_t address, int size, std::uint32_t value) {
    // Copies the low bytes of the value, as x86 stores them first: size 1 with 0x12345678 writes
    // 0x78. The size must be 0 to 4, the value being four bytes long, and the address is used as
    // given, with no adjustment for a moved image.
    std::memcpy(reinterpret_cast<void*>(static_cast<std::uintptr_t>(address)), &value,
                static_cast<std::size_t>(size));
    Report(JsonLine("poked").Hex("address", address).Number("size", size).Hex("value", value));
}

// What the game does with its trigger flags at the start of a frame.
void Session::PlayGame() {
    // Save goes first, so when both flags are raised the load reads the file the save has just
    // written.
    if (memory_.SaveTriggerRaised()) SaveHotPosition();
    if (memory_.LoadTriggerRaised()) LoadHotPosition();
}

void Session::SaveHotPosition() {
    auto path = memory_.HotPositionPath();
    JsonLine line("hot_position_saved");
    line.Number("frame", frame_);
    if (!path) {
        line.Flag("ok", false).Text("reason", "no track");
    } else {
        CarPlacement car = memory_.Car();
        // Composed once, so the report shows the same text that was handed to the file.
        std::string text = ComposeGameHotPosition(car);
        line.Wide("path", *path)
            .Flag("ok", WriteThroughCreateFile(*path, text))
            .Raw("car", JsonRealArray({car.x, car.y, car.z}))
            .Number("heading", car.heading)
            .Text("content", text);
    }
    // Cleared on every path, also without a track or after a failed write; a flag left raised
    // would start the save again on the next frame.
    memory_.ClearSaveTrigger();
    Report(line);
}

void Session::LoadHotPosition() {
    auto path = memory_.HotPositionPath();
    JsonLine line("hot_position_loaded");
    line.Number("frame", frame_);
    if (!path) {
        line.Flag("ok", false).Text("reason", "no track");
    } else {
        // Allows 1 << 20 = 1048576 bytes, since the content is parsed here and not merely shown.
        FileContent content = ReadThroughCreateFile(*path, 1 << 20);
        auto car = content.opened ? ParseHotPosition(content.bytes) : std::nullopt;
        line.Wide("path", *path).Flag("ok", car.has_value());
        // The car moves only when a position was parsed; otherwise it stays where it is and the
        // reason tells a file that didn't open from one without a usable line.
        if (car) {
            memory_.SetCar(*car);
            line.Raw("car", JsonRealArray({car->x, car->y, car->z})).Number("heading", car->heading);
        } else {
            line.Text("reason", content.opened ? "no HOTPOSITION line" : "cannot open");
        }
    }
    memory_.ClearLoadTrigger();
    Report(line);
}

void Session::ReportChanges() {
    auto current = memory_.Watched();
    std::vector<std::pair<std::string, std::string>> values(current.begin(), current.end());
    // Not part of the memory's own values, so it is added under the same name that Run seeded.
    values.emplace_back("window_procedure_replaced", window_->ProcedureReplaced() ? "true" : "false");
    for (const auto& [name, value] : values) {
        // A name not seen before starts out as an empty string, so its first non-empty value
        // counts as a change. Only the value at this point of the frame is compared: one that
        // changed and changed back in between goes unreported.
        auto& last = watched_[name];
        if (last == value) continue;
        last = value;
        Report(JsonLine("change").Number("frame", frame_).Text("name", name).Text("value", value));
    }
}

} // namespace

// The session lives only for this call, so the reference it keeps to `options` stays valid
// throughout.
int RunGameSession(const SessionOptions& options) {
    Session session(options);
    return session.Run();
}
