/*
 * Resolves the redirect list's location and delegates all reading to `ReadRedirectListFile`.
 */
#include "redirect/build_redirect_table.h"

#include "base/game_directory.h"
#include "redirect/redirect_list_file.h"

void BuildRedirectTable(const Settings&) {
    ReadRedirectListFile(GetGameDirectory() / L"MODS" / L"Vantor.dat");
}
