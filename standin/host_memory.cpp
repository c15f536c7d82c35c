#include "host_memory.h"

#include "event_output.h"

#include <windows.h>

#include <cstring>

namespace {

template <typename T>
volatile T& At(std::uint32_t address) {
    return *reinterpret_cast<volatile T*>(static_cast<std::uintptr_t>(address));
}

std::string Coordinates(const CarPlacement& car) {
    return FormatReal(car.x) + "," + FormatReal(car.y) + "," + FormatReal(car.z) + "," +
           std::to_string(car.heading);
}

} // namespace

HostMemory::HostMemory(const EditionInfo& edition) : edition_(edition) {}

void HostMemory::Prepare(std::int32_t gameState, const std::string& trackName) {
    SetGameState(gameState);
    if (edition_.codePatchSite) {
        // The patch site is code: readable and executable, not writable, as in the game.
        At<std::uint8_t>(edition_.codePatchSite) = ORIGINAL_CODE_BYTE;
        DWORD old = 0;
        VirtualProtect(reinterpret_cast<void*>(static_cast<std::uintptr_t>(edition_.codePatchSite)), 1,
                       PAGE_EXECUTE_READ, &old);
    }
    if (edition_.hotPositionFile == nullptr) SetTrack(trackName);
}

std::int32_t HostMemory::GameState() const { return At<std::int32_t>(edition_.gameState); }

void HostMemory::SetGameState(std::int32_t state) { At<std::int32_t>(edition_.gameState) = state; }

CarPlacement HostMemory::Car() const {
    if (!edition_.carPosition) return privateCar_;
    float h0 = At<float>(edition_.carPosition);
    float h1 = At<float>(edition_.carPosition + 4);
    float h2 = At<float>(edition_.carPosition + 8);
    CarPlacement car{h0, h1, h2, heading_};
    if (edition_.carAxesTurned) car = {h2, 0.0f - h0, h1, heading_};
    return car;
}

void HostMemory::SetCar(const CarPlacement& car) {
    heading_ = car.heading;
    privateCar_ = car;
    if (!edition_.carPosition) return;
    float stored[3] = {car.x, car.y, car.z};
    if (edition_.carAxesTurned) {
        stored[0] = -car.y;
        stored[1] = car.z;
        stored[2] = car.x;
    }
    for (int i = 0; i < 3; ++i) At<float>(edition_.carPosition + 4 * i) = stored[i];
}

std::uint32_t HostMemory::ReadTrigger(std::uint32_t address) const {
    return edition_.byteTriggers ? At<std::uint8_t>(address) : At<std::uint32_t>(address);
}

void HostMemory::WriteTrigger(std::uint32_t address, std::uint32_t value) {
    if (edition_.byteTriggers) {
        At<std::uint8_t>(address) = static_cast<std::uint8_t>(value);
    } else {
        At<std::uint32_t>(address) = value;
    }
}

bool HostMemory::SaveTriggerRaised() const { return ReadTrigger(edition_.saveTrigger) != 0; }
bool HostMemory::LoadTriggerRaised() const { return ReadTrigger(edition_.loadTrigger) != 0; }
void HostMemory::RaiseTrigger(bool save) {
    WriteTrigger(save ? edition_.saveTrigger : edition_.loadTrigger, 1);
}
void HostMemory::ClearSaveTrigger() { WriteTrigger(edition_.saveTrigger, 0); }
void HostMemory::ClearLoadTrigger() { WriteTrigger(edition_.loadTrigger, 0); }

std::uint32_t HostMemory::FrontEndFlag() const {
    return edition_.frontEndFlag ? At<std::uint32_t>(edition_.frontEndFlag) : 0;
}

std::uint8_t HostMemory::CodeByte() const {
    return edition_.codePatchSite ? At<std::uint8_t>(edition_.codePatchSite) : 0;
}

std::optional<std::string> HostMemory::TrackName() const {
    std::uint32_t record = At<std::uint32_t>(TRACK_POINTER_ADDRESS);
    if (record == 0) return std::nullopt;
    const char* name = reinterpret_cast<const char*>(static_cast<std::uintptr_t>(record) + TRACK_NAME_OFFSET);
    return std::string(name, strnlen(name, 63));
}

void HostMemory::SetTrack(const std::optional<std::string>& name) {
    trackRecord_.fill(0);
    if (!name) {
        At<std::uint32_t>(TRACK_POINTER_ADDRESS) = 0;
        return;
    }
    std::memcpy(trackRecord_.data() + TRACK_NAME_OFFSET, name->data(),
                std::min<std::size_t>(name->size(), 63));
    At<std::uint32_t>(TRACK_POINTER_ADDRESS) =
        static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(trackRecord_.data()));
}

std::optional<std::wstring> HostMemory::HotPositionPath() const {
    if (edition_.hotPositionFile) return L"TRACKS\\" + WideFromUtf8(edition_.hotPositionFile);
    auto track = TrackName();
    if (!track) return std::nullopt;
    return L"TRACKS\\HotPosition" + WideFromUtf8(*track) + L".HOT";
}

std::array<std::pair<const char*, std::string>, 8> HostMemory::Watched() const {
    auto track = edition_.hotPositionFile ? std::optional<std::string>("") : TrackName();
    return {{
        {"game_state", std::to_string(GameState())},
        {"car", Coordinates(Car())},
        {"save_trigger", std::to_string(ReadTrigger(edition_.saveTrigger))},
        {"load_trigger", std::to_string(ReadTrigger(edition_.loadTrigger))},
        {"front_end_flag", std::to_string(FrontEndFlag())},
        {"code_byte", FormatHex(CodeByte())},
        {"track", track ? *track : std::string("(none)")},
        {"hot_position_path", Utf8FromWide(HotPositionPath().value_or(L""))},
    }};
}

void HostMemory::Describe(JsonLine& line) const {
    CarPlacement car = Car();
    line.Number("game_state", GameState())
        .Raw("car", JsonRealArray({car.x, car.y, car.z}))
        .Number("heading", car.heading);
    if (edition_.carPosition) {
        line.Hex("car_address", edition_.carPosition)
            .Raw("car_stored",
                 JsonRealArray({At<float>(edition_.carPosition), At<float>(edition_.carPosition + 4),
                                At<float>(edition_.carPosition + 8)}));
    }
    line.Number("save_trigger", ReadTrigger(edition_.saveTrigger))
        .Number("load_trigger", ReadTrigger(edition_.loadTrigger));
    if (edition_.frontEndFlag) {
        line.Hex("front_end_flag_address", edition_.frontEndFlag).Number("front_end_flag", FrontEndFlag());
    }
    if (edition_.codePatchSite)
        line.Hex("code_byte_address", edition_.codePatchSite).Hex("code_byte", CodeByte());
    if (!edition_.hotPositionFile) {
        auto track = TrackName();
        if (track) {
            line.Text("track", *track);
        } else {
            line.Null("track");
        }
    }
}
