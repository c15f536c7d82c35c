/*
 * Chooses the adapter for the game found in the game folder and prepares it for use. DetectEdition
 * returns a pointer into the EDITIONS table, and CreateGameAdapter takes the log name, the
 * expected entry point and the create function from that one entry. The settings must be loaded
 * beforehand, since their values are handed to the adapter here. A null result means no menu and
 * no teleport, while file redirection still runs.
 */
#include "games/game_adapter_factory.h"

#include "base/game_directory.h"
#include "base/module_log.h"
#include "games/carbon_game_processor.h"
#include "games/game_version_check.h"
#include "games/most_wanted_game_processor.h"
#include "games/pro_street_game_processor.h"
#include "games/undercover_game_processor.h"
#include "games/underground2_game_processor.h"
#include "games/world_game_processor.h"

#include <filesystem>

namespace {

// Gives each adapter class a plain function of the same signature, so that its address fits the
// create pointer of GameEdition.
template <typename Adapter>
std::unique_ptr<IGameProcessor> Create() {
    return std::make_unique<Adapter>();
}

// Probe order: the first edition whose file exists wins. World comes first although its
// probe is not a track file.
constexpr GameEdition EDITIONS[] = {
    {nullptr, L"gameplay.dll", L"1.0.0.1613", 0x97CEFC, Create<WorldGameProcessor>, L"World"},
    {L"TRACKS", L"L4RA.BUN", L"1.2", 0x75BCC7, Create<Underground2GameProcessor>, L"Underground 2"},
    {L"TRACKS", L"L2RA.BUN", L"1.3", 0x7C4040, Create<MostWantedGameProcessor>, L"Most Wanted"},
    {L"TRACKS", L"L5RA.BUN", L"1.4", 0x87E926, Create<CarbonGameProcessor>, L"Carbon"},
    {L"TRACKS", L"L6R_FE.BUN", L"1.1", 0x828C25, Create<ProStreetGameProcessor>, L"ProStreet"},
    {L"TRACKS", L"L8R_MW2.BUN", L"1.0", 0x1A5DBF0, Create<UndercoverGameProcessor>, L"Undercover"},
};

// "gameplay.dll, TRACKS\L4RA.BUN, ...": the files that tell the editions apart, for the log.
std::wstring ProbeFileNames() {
    std::wstring names;
    for (const GameEdition& edition : EDITIONS) {
        if (!names.empty()) names += L", ";
        // World's probe has a null folder, which must not reach append.
        if (edition.probeFolder) names.append(edition.probeFolder).append(L"\\");
        names += edition.probeFile;
    }
    return names;
}

// Any kind of entry counts; one that cannot be tested counts as absent.
bool EntryExists(const std::filesystem::path& path) {
    std::error_code error;
    return std::filesystem::exists(path, error) && !error;
}

} // namespace

const GameEdition* DetectEdition(const std::filesystem::path& gameDirectory) {
    for (const GameEdition& edition : EDITIONS) {
        std::filesystem::path probe = gameDirectory;
        if (edition.probeFolder) probe /= edition.probeFolder;
        probe /= edition.probeFile;
        // The table lives as long as the module, so the pointer stays valid after the return.
        if (EntryExists(probe)) return &edition;
    }
    return nullptr;
}

std::unique_ptr<IGameProcessor> CreateGameAdapter(const Settings& settings) {
    if (!settings.Enabled) {
        LogLine(
            L"No edition looked for ([MAIN] Enabled = 0): only file redirection runs (no menu, no teleport)");
        return nullptr;
    }
    const std::filesystem::path gameDirectory = GetGameDirectory();
    const GameEdition* edition = DetectEdition(gameDirectory);
    if (!edition) {
        LogLine(L"No edition found in %ls, which holds none of %ls: only file redirection runs (no menu, no "
                L"teleport)",
                gameDirectory.c_str(), ProbeFileNames().c_str());
        return nullptr;
    }
    // Folder and backslash are left out together: "gameplay.dll" for World, "TRACKS\L4RA.BUN" for
    // Underground 2.
    LogLine(L"Edition %ls, recognised by its file %ls%ls%ls", edition->name,
            edition->probeFolder ? edition->probeFolder : L"", edition->probeFolder ? L"\\" : L"",
            edition->probeFile);
    if (!settings.ValidateEXE) {
        LogLine(L"Build check skipped ([MAIN] ValidateEXE = 0)");
    } else if (!CheckGameVersion(edition->expectedEntryPoint, edition->supportedVersion)) {
        // Declined before the adapter exists, so nothing has been patched yet.
        return nullptr;
    }

    std::unique_ptr<IGameProcessor> adapter = edition->create();
    // These three fields are set before the two calls below, so that both work with the user's
    // values. StoreStateInSettings copies the same three back at detach: one left out here would
    // overwrite the user's setting with the adapter's own initial value.
    adapter->currentIndex = settings.CurrentIndex;
    adapter->positionsFilePath = settings.PositionsFilePath;
    adapter->skipFrontEnd = settings.SkipFE;
    adapter->ReloadPositions();
    adapter->Initialize();
    return adapter;
}
