/*
 * Tests and joins Windows paths purely as text, without asking the file system. Case is not evened
 * out here, so callers comparing two paths must bring them to one case first.
 */
#include "game_path.h"

namespace {

bool IsSeparator(wchar_t c) { return c == L'\\' || c == L'/'; }

bool IsDriveLetter(wchar_t c) { return (c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z'); }

// Separators made '\', runs of them one, and none at the end.
std::wstring Normalized(std::wstring_view path) {
    std::wstring out;
    out.reserve(path.size());
    for (const wchar_t c : path) {
        if (!IsSeparator(c)) {
            out += c;
        } else if (out.empty() || out.back() != L'\\') {
            out += L'\\';
        }
    }
    while (!out.empty() && out.back() == L'\\') out.pop_back();
    return out;
}

} // namespace

bool IsGameAbsolutePath(std::wstring_view path) {
    if (path.size() >= 3 && IsDriveLetter(path[0]) && path[1] == L':' && IsSeparator(path[2])) return true;
    // The third character must begin a name, so "\\\server" fails.
    return path.size() >= 3 && IsSeparator(path[0]) && IsSeparator(path[1]) && !IsSeparator(path[2]);
}

bool HasDotPart(std::wstring_view path) {
    if (path.size() >= 4 && IsSeparator(path[0]) && IsSeparator(path[1]) && path[2] == L'?' &&
        IsSeparator(path[3]))
        return false;
    size_t start = 0;
    // After the last part `start` is size + 1, which ends the loop, so a final ".." is still
    // examined, as in "C:\GAME\..".
    while (start <= path.size()) {
        size_t end = start;
        while (end < path.size() && !IsSeparator(path[end])) ++end;
        const std::wstring_view part = path.substr(start, end - start);
        if (part == L"." || part == L"..") return true;
        start = end + 1;
    }
    return false;
}

bool IsInsideFolder(std::wstring_view path, std::wstring_view folder) {
    const std::wstring inner = Normalized(path);
    const std::wstring outer = Normalized(folder);
    if (inner.compare(0, outer.size(), outer) != 0) return false;
    // The next character must be '\', or "C:\GAME2" would count as inside "C:\GAME". Normalized
    // cuts "C:\" to "C:", so roots pass the same test.
    return inner.size() == outer.size() || inner[outer.size()] == L'\\';
}

std::wstring JoinGamePath(std::wstring_view folder, std::wstring_view relative) {
    std::wstring joined(folder);
    // A root such as "C:\" keeps its separator; any other folder gets exactly one.
    while (joined.size() > 3 && IsSeparator(joined.back())) joined.pop_back();
    if (!joined.empty() && !IsSeparator(joined.back())) joined += L'\\';
    for (const wchar_t c : relative) joined += c == L'/' ? L'\\' : c;
    return joined;
}
