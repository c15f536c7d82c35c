/*
 * Reads the redirect list once, then hands that read's stamp to the follower, which is started
 * only with ReloadRedirectList set.
 */
#include "redirect/build_redirect_table.h"

#include "base/game_directory.h"
#include "redirect/redirect_list_file.h"
#include "redirect/redirect_list_follower.h"

void BuildRedirectTable(const Settings& settings) {
    const std::filesystem::path list = GetGameDirectory() / L"MODS" / L"Vantor.dat";
    const RedirectListStamp stamp = ReadRedirectListFile(list);
    if (settings.ReloadRedirectList) FollowRedirectList(list, stamp);
}
