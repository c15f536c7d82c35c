/*
 * Walks a mods folder and pairs the game path that each listed file replaces with the path of the
 * file itself. Collector resolves the output list's path first, so that the walk can leave that
 * file out; Walk then recurses and hands files to Add, which checks and builds the pairs. Problems
 * with single files or folders become warnings and the walk goes on. Run sorts the pairs at the
 * end and moves the result out, so a Collector serves for one run.
 */
#include "mod_files.h"

#include "game_path.h"
#include "list_check.h"
#include "platform.h"
#include "redirect/path_order.h"

#include <algorithm>
#include <system_error>

namespace fs = std::filesystem;

namespace {

bool SameIgnoringAsciiCase(std::string_view a, std::string_view b) {
    // The sizes are compared first because std::equal reads as many characters from b as a has.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               const auto upper = [](char c) {
                   return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
               };
               return upper(x) == upper(y);
           });
}

class Collector {
  public:
    explicit Collector(const ModFolderScan& scan) : scan_(scan) {
        std::error_code error;
        // The list may be a link or not exist yet: WriteTarget follows the link, and
        // weakly_canonical accepts a path whose last parts are missing.
        output_ = fs::weakly_canonical(fs::absolute(WriteTarget(scan.output), error), error);
        outputName_ = output_.filename().string();
        temporaryName_ = outputName_ + ".tmp";
    }

    ModFiles Run() {
        std::error_code error;
        // The mods folder's own real path comes first, so a link back to the top is caught as
        // well.
        std::vector<fs::path> ways{fs::weakly_canonical(fs::absolute(scan_.mods, error), error)};
        Walk(scan_.mods, fs::path(), ways);
        // A directory iterator gives names in no particular order; sorting by key makes the list
        // independent of it.
        std::sort(result_.files.begin(), result_.files.end(), [](const ModFile& a, const ModFile& b) {
            return ComparePathOrder(a.pair.key, b.pair.key) < 0;
        });
        return std::move(result_);
    }

  private:
    // `ways`: the real folders from the mods folder down to `folder`, to see a link that loops.
    void Walk(const fs::path& folder, const fs::path& relative, std::vector<fs::path>& ways) {
        std::error_code error;
        fs::directory_iterator it(folder, error);
        if (error) {
            Warn(relative.empty() ? folder : relative, "cannot be read (" + error.message() + "): left out");
            return;
        }
        for (const fs::directory_iterator end; it != end; it.increment(error)) {
            if (error) {
                Warn(relative, "cannot be read to its end (" + error.message() + "): the rest is left out");
                return;
            }
            const fs::directory_entry& entry = *it;
            const std::string name = ShownPath(entry.path().filename());
            const fs::path inside = relative / entry.path().filename();
            std::error_code statusError;
            const bool link = entry.is_symlink(statusError);
            // This status follows links, so a link whose target is gone shows up here as not
            // existing.
            const fs::file_status status = entry.status(statusError); // through a link
            if (link && !fs::exists(status)) {
                Warn(inside, "is a link to nothing: left out");
                continue;
            }
            const bool folder = fs::is_directory(status);
            // Sockets, pipes and devices are passed over without a warning.
            if (!folder && !fs::is_regular_file(status)) continue;
            if (!scan_.all && IsLeftover(name, folder, relative.empty())) {
                result_.leftOut.push_back(ShownPath(inside) + (folder ? "/" : ""));
                continue;
            }
            if (folder) {
                fs::path real = entry.path();
                if (link) {
                    real = fs::weakly_canonical(fs::absolute(entry.path(), error), error);
                    // Just the folders on the current way are compared. Two sibling links to one
                    // folder are therefore both walked, and its files are listed under both names.
                    if (std::find(ways.begin(), ways.end(), real) != ways.end()) {
                        Warn(inside, "is a link to a folder that holds it: not followed");
                        continue;
                    }
                }
                // A folder d levels below the mods folder is met with d paths in `ways`: level 64
                // is still walked, level 65 is not.
                if (ways.size() > 64) {
                    Warn(inside, "lies 64 folders deep, which no game's files do: not followed");
                    continue;
                }
                // A plain folder's real path is its parent's plus its name, so resolving is needed
                // for links alone. The pop after the recursion must match this push, or later
                // siblings would be checked against a wrong way.
                ways.push_back(link ? real : ways.back() / entry.path().filename());
                Walk(entry.path(), inside, ways);
                ways.pop_back();
                continue;
            }
            // The cheap name test comes first, so that paths are resolved just for files named
            // like the list or its temporary file. A file of that name in another folder is still
            // listed.
            if ((name == outputName_ || name == temporaryName_) && IsOutput(entry.path())) continue;
            Add(inside);
        }
    }

    bool IsOutput(const fs::path& path) const {
        std::error_code error;
        const fs::path real = fs::weakly_canonical(fs::absolute(path, error), error);
        return real == output_ || real.string() == output_.string() + ".tmp";
    }

    void Add(const fs::path& relative) {
        const std::optional<std::wstring> text = RelativeText(relative);
        if (!text) {
            Warn(relative, "has a name that is not valid UTF-8, so the game cannot open it: left out");
            return;
        }
        if (text->find(L'|') != std::wstring::npos) {
            Warn(relative, "has a | in its name, which separates the list's fields: left out");
            return;
        }
        ModFile file;
        file.relative = *text;
        // The key is in upper case because the module upper-cases a path before its lookup. The
        // value keeps its case, as it names the file to open.
        file.pair.key = GameUpperCase(JoinGamePath(scan_.gameFolder, *text));
        file.pair.value = JoinGamePath(scan_.modsFolder, *text);
        // Key and value start with different folders, so one can be too long while the other fits.
        for (const std::wstring* field : {&file.pair.key, &file.pair.value}) {
            if (field->size() > MAX_REDIRECT_FIELD_LENGTH) {
                Warn(relative,
                     "makes the path " + ShownField(*field) + ", " + std::to_string(field->size()) +
                         " characters long; the module reads at most 258 (use shorter folder names): "
                         "left out");
                return;
            }
        }
        result_.files.push_back(std::move(file));
    }

    void Warn(const fs::path& what, const std::string& why) {
        result_.warnings.push_back(ShownPath(what) + " " + why);
    }

    // A reference, so the scan must outlive the Collector.
    const ModFolderScan& scan_;
    fs::path output_;
    std::string outputName_;
    std::string temporaryName_;
    ModFiles result_;
};

} // namespace

bool IsLeftover(std::string_view name, bool folder, bool atTop) {
    if (!name.empty() && name.front() == '.') return true; // .DS_Store, .git, ._file
    // Folders are settled here: one called readme or Thumbs.db is kept.
    if (folder) return SameIgnoringAsciiCase(name, "__MACOSX");
    if (SameIgnoringAsciiCase(name, "Thumbs.db") || SameIgnoringAsciiCase(name, "desktop.ini")) return true;
    // A mod's own readme (readme.txt, README.md, ReadMe): no game file lies at its place.
    return atTop && SameIgnoringAsciiCase(name.substr(0, std::min(name.find('.'), name.size())), "readme");
}

ModFiles CollectModFiles(const ModFolderScan& scan) { return Collector(scan).Run(); }
