/*
 * Reads and writes values at fixed 32-bit addresses in the running process, which an edition table
 * supplies. Table addresses are unshifted, so Address() moves them by the image's displacement
 * before Load or Store uses them. Writes to these addresses go through Store, which puts a region
 * watch call on either side of the copy. For an optional site, a zero or null table entry means
 * the edition lacks it, and readers return a fallback or leave the value out.
 */
#include "host_memory.h"

#include "event_output.h"

#include <windows.h>

#include <cstring>

namespace {

// Expects a readable address that Address() has already shifted. Copying bytes also allows an
// unaligned address.
template <typename T>
T Load(std::uint32_t address) {
    T value;
    std::memcpy(&value, reinterpret_cast<const void*>(static_cast<std::uintptr_t>(address)), sizeof value);
    return value;
}

std::string Coordinates(const CarPlacement& car) {
    return FormatReal(car.x) + "," + FormatReal(car.y) + "," + FormatReal(car.z) + "," +
           std::to_string(car.heading);
}

std::uint32_t Protection(std::uint32_t address) {
    MEMORY_BASIC_INFORMATION block = {};
    if (!VirtualQuery(reinterpret_cast<const void*>(static_cast<std::uintptr_t>(address)), &block,
                      sizeof block))
        return 0;
    return block.Protect;
}

} // namespace

std::uint32_t ImageBase() {
    return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(GetModuleHandleW(nullptr)));
}

// The shift is 0 unless the edition moves with the image: loaded at 0x500000 against a base of
// 0x400000, it is 0x100000. Both arguments are kept as references and must outlive this object.
HostMemory::HostMemory(const EditionInfo& edition, RegionWatch& watch)
    : edition_(edition), watch_(watch), delta_(edition.relocated ? ImageBase() - GAME_IMAGE_BASE : 0) {}

template <typename T>
void HostMemory::Store(std::uint32_t address, T value) {
    // The comparison has to see the bytes before the copy replaces them, or a change made by
    // someone else would be lost. Recording afterwards makes the new bytes the known ones.
    watch_.CompareRange(address, sizeof value, "game_store");
    std::memcpy(reinterpret_cast<void*>(static_cast<std::uintptr_t>(address)), &value, sizeof value);
    watch_.Record(address, sizeof value);
}

void HostMemory::Prepare(std::int32_t gameState, const std::string& trackName) {
    SetGameState(gameState);
    if (edition_.codePatchSite) {
        // The patch site is code: readable and executable, not writable, as in the game.
        const std::uint32_t site = Address(edition_.codePatchSite);
        // This store must come before the page turns read-only below, since a later one would
        // fault. The protection change covers the whole page that holds the byte, not just the one
        // byte asked for.
        Store(site, ORIGINAL_CODE_BYTE);
        DWORD old = 0;
        VirtualProtect(reinterpret_cast<void*>(static_cast<std::uintptr_t>(site)), 1, PAGE_EXECUTE_READ,
                       &old);
    }
    if (edition_.hotPositionFile == nullptr) SetTrack(trackName);
    RefreshGameData();
}

void HostMemory::RefreshGameData() {
    if (!edition_.overlappingTriggers) return;
    // The data starts one byte after the load flag, so a 32-bit read of the flag takes it in too.
    // With a flag byte of 1, then a data byte of 5 and zeros, the flag reads as 0x501 and does not
    // count as raised.
    const std::uint32_t data = Address(edition_.loadTrigger) + 1;
    for (std::uint32_t i = 0; i < sizeof UNDERGROUND2_GAME_DATA; ++i) {
        if (Load<std::uint8_t>(data + i) != UNDERGROUND2_GAME_DATA[i])
            Store(data + i, UNDERGROUND2_GAME_DATA[i]);
    }
}

std::int32_t HostMemory::GameState() const { return Load<std::int32_t>(Address(edition_.gameState)); }

void HostMemory::SetGameState(std::int32_t state) { Store(Address(edition_.gameState), state); }

CarPlacement HostMemory::Car() const {
    if (!edition_.carPosition) return privateCar_;
    const std::uint32_t at = Address(edition_.carPosition);
    float h0 = Load<float>(at);
    float h1 = Load<float>(at + 4);
    float h2 = Load<float>(at + 8);
    CarPlacement car{h0, h1, h2, heading_};
    // Undoes the turn made in SetCar: memory holds -y, z, x. Subtracting from 0.0f instead of
    // negating turns a stored -0 back into 0, so y = 0 is not reported as "-0".
    if (edition_.carAxesTurned) car = {h2, 0.0f - h0, h1, heading_};
    return car;
}

// Heading and placement are also kept in members, because Car() takes the heading from there and
// some editions have no car address. With turned axes, (10, 20, 30) is stored as -20, 30, 10.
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
    for (std::uint32_t i = 0; i < 3; ++i) Store(Address(edition_.carPosition) + 4 * i, stored[i]);
}

std::uint32_t HostMemory::ReadTrigger(std::uint32_t editionAddress) const {
    return Load<std::uint32_t>(Address(editionAddress));
}

void HostMemory::ClearTrigger(std::uint32_t editionAddress) {
    // Underground 2 keeps each flag in one byte: clearing it leaves its neighbours alone.
    if (edition_.overlappingTriggers) {
        Store(Address(editionAddress), std::uint8_t{0});
    } else {
        Store(Address(editionAddress), std::uint32_t{0});
    }
}

bool HostMemory::SaveTriggerRaised() const { return ReadTrigger(edition_.saveTrigger) == 1; }
bool HostMemory::LoadTriggerRaised() const { return ReadTrigger(edition_.loadTrigger) == 1; }
// The store is 32 bits wide even where flags are single bytes, so it also zeroes the three bytes
// after the flag. Behind the load flag, RefreshGameData puts its data back.
void HostMemory::RaiseTrigger(bool save) {
    Store(Address(save ? edition_.saveTrigger : edition_.loadTrigger), std::uint32_t{1});
}
void HostMemory::ClearSaveTrigger() { ClearTrigger(edition_.saveTrigger); }
void HostMemory::ClearLoadTrigger() { ClearTrigger(edition_.loadTrigger); }

std::uint32_t HostMemory::FrontEndFlag() const {
    return edition_.frontEndFlag ? Load<std::uint32_t>(Address(edition_.frontEndFlag)) : 0;
}

std::uint8_t HostMemory::CodeByte() const {
    return edition_.codePatchSite ? Load<std::uint8_t>(Address(edition_.codePatchSite)) : 0;
}

// Follows the pointer afresh on each call and stops after 63 characters even without a terminator.
// It makes no edition check: the callers here ask only when hotPositionFile is null.
std::optional<std::string> HostMemory::TrackName() const {
    std::uint32_t record = Load<std::uint32_t>(Address(TRACK_POINTER_ADDRESS));
    if (record == 0) return std::nullopt;
    const char* name = reinterpret_cast<const char*>(static_cast<std::uintptr_t>(record) + TRACK_NAME_OFFSET);
    return std::string(name, strnlen(name, 63));
}

void HostMemory::SetTrack(const std::optional<std::string>& name) {
    // Clearing first removes the tail of a longer old name and supplies the terminator: there are
    // 64 bytes of room and at most 63 are copied. The pointer stored below aims into this object,
    // which must therefore stay alive and in place.
    trackRecord_.fill(0);
    if (!name) {
        Store(Address(TRACK_POINTER_ADDRESS), std::uint32_t{0});
        return;
    }
    std::memcpy(trackRecord_.data() + TRACK_NAME_OFFSET, name->data(),
                std::min<std::size_t>(name->size(), 63));
    Store(Address(TRACK_POINTER_ADDRESS),
          static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(trackRecord_.data())));
}

std::optional<std::wstring> HostMemory::HotPositionPath() const {
    if (edition_.hotPositionFile) return L"TRACKS\\" + WideFromUtf8(edition_.hotPositionFile);
    auto track = TrackName();
    if (!track) return std::nullopt;
    return L"TRACKS\\HotPosition" + WideFromUtf8(*track) + L".HOT";
}

// The same names come back in the same order on each call, so two snapshots can be compared index
// by index.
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
    // These are the floats as they lie in memory, so turned axes show up beside the decoded car
    // above.
    if (edition_.carPosition) {
        const std::uint32_t at = Address(edition_.carPosition);
        line.Hex("car_address", at)
            .Raw("car_stored", JsonRealArray({Load<float>(at), Load<float>(at + 4), Load<float>(at + 8)}));
    }
    for (bool save : {true, false}) {
        const std::uint32_t at = Address(save ? edition_.saveTrigger : edition_.loadTrigger);
        const std::string name = save ? "save_trigger" : "load_trigger";
        line.Number(name, ReadTrigger(save ? edition_.saveTrigger : edition_.loadTrigger))
            .Flag(save ? "save_raised" : "load_raised", save ? SaveTriggerRaised() : LoadTriggerRaised())
            .Hex(name + "_address", at)
            .Hex(name + "_protection", Protection(at));
    }
    if (edition_.frontEndFlag) {
        const std::uint32_t at = Address(edition_.frontEndFlag);
        line.Hex("front_end_flag_address", at)
            .Number("front_end_flag", FrontEndFlag())
            .Hex("front_end_flag_protection", Protection(at));
    }
    if (edition_.codePatchSite) {
        const std::uint32_t at = Address(edition_.codePatchSite);
        line.Hex("code_byte_address", at)
            .Hex("code_byte", CodeByte())
            .Hex("code_byte_protection", Protection(at));
    }
    if (!edition_.hotPositionFile) {
        auto track = TrackName();
        if (track) {
            line.Text("track", *track);
        } else {
            line.Null("track");
        }
    }
}
