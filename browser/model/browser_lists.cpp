// The browser's lists over the scanned library and the community list: the sidebar tree, the main
// entries, the search over local files with its per-file cache, the selection and its movement,
// activation, and the editor's previous/next preset step.
#include "browser/model/browser_lists.h"

#include <algorithm>
#include <chrono>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "browser/model/browser_model.h"
#include "browser/preset_files.h"
#include "user/files.h"

namespace velmorant::ui {
namespace {

// Case matters here; local_files() lowers both strings before the call.
bool contains(std::string const& haystack, std::string const& needle) {
    return haystack.find(needle) != std::string::npos;
}

// Adds a row for each sub-folder and goes deeper only where it is expanded, so a folder's rows
// follow it directly. `skip` is compared only with the direct children of `parent`; the recursion
// passes an empty path.
void append_rows(PresetFolder const& parent, int depth, std::set<std::filesystem::path> const& expanded,
                 std::filesystem::path const& skip, std::vector<TreeRow>& rows) {
    for (PresetFolder const& sub : parent.folders) {
        if (!skip.empty() && sub.path == skip) continue;
        int count = 0;
        // Counts the whole subtree, so a collapsed folder still shows how many presets it holds.
        count_files(sub, count);
        bool const open = expanded.count(sub.path) != 0;
        rows.push_back(TreeRow{sub.name, sub.path, depth, count, !sub.folders.empty(), open});
        if (open) append_rows(sub, depth + 1, expanded, {}, rows);
    }
}

// Depth first: each folder's files, then its sub-folders; `skip` (when not empty) is left out.
void collect_files(PresetFolder const& node, std::filesystem::path const& skip,
                   std::vector<BrowserEntry>& out) {
    for (PresetFile const& file : node.files) out.push_back(BrowserEntry{1, file.name, file.path, 0});
    for (PresetFolder const& sub : node.folders)
        if (skip.empty() || sub.path != skip) collect_files(sub, skip, out);
}

// Last-write times of the files of one folder, asked relative to the open folder: the page asks
// for every listed file on every rebuild, and resolving each whole path again costs more than the
// query itself. The same clock conversion as std::filesystem::last_write_time, so both agree.
class FolderTimes {
public:
    // Opens nothing yet, so a folder in which no name matches a search costs no open call.
    explicit FolderTimes(std::filesystem::path const& folder) : folder_(folder) {}
    ~FolderTimes() {
        // Negative covers both a folder never opened and one that failed to open.
        if (fd_ >= 0) ::close(fd_);
    }
    // A copy would close the same descriptor a second time.
    FolderTimes(FolderTimes const&) = delete;
    FolderTimes& operator=(FolderTimes const&) = delete;

    // `file` must lie directly in the folder given to the constructor, since only its name is
    // looked up there. False means that the time could not be read.
    bool modified(std::filesystem::path const& file, std::filesystem::file_time_type* out) {
        if (fd_ == kUnopened)
            fd_ = ::open(folder_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); // on first use
        std::string const& text = file.native();
        std::size_t const slash = text.rfind('/');
        // Flag 0 in the fstatat() call follows symbolic links, as last_write_time() does. If the
        // folder cannot be opened or the query fails, the whole path is tried instead.
        struct stat info {};
        if (fd_ < 0 || slash == std::string::npos ||
            ::fstatat(fd_, text.c_str() + slash + 1, &info, 0) != 0) {
            std::error_code error;
            *out = std::filesystem::last_write_time(file, error);
            return !error;
        }
        // Keeps the full nanoseconds: seen_entry() compares times for equality, and
        // ideal_note_of() asks for the same files through last_write_time(). Differing values
        // would make each caller read the preset again.
        auto const since_epoch =
            std::chrono::seconds(info.st_mtim.tv_sec) + std::chrono::nanoseconds(info.st_mtim.tv_nsec);
        *out =
            std::chrono::file_clock::from_sys(std::chrono::sys_time<std::chrono::nanoseconds>(since_epoch));
        return true;
    }

private:
    // Differs from the -1 of a failed open(), so a failure is not retried for each file.
    static constexpr int kUnopened = -2;
    // A reference, so the path must outlive this object; local_files() passes the path of a folder
    // in the scanned tree.
    std::filesystem::path const& folder_;
    int fd_ = kUnopened;
};

} // namespace

// Looks only below `folder`, never at `folder` itself, which is why callers compare the library
// root separately. The result points into the tree and is lost when rescan() replaces it.
PresetFolder const* find_folder(PresetFolder const& folder, std::filesystem::path const& path) {
    for (PresetFolder const& sub : folder.folders) {
        if (sub.path == path) return &sub;
        if (PresetFolder const* found = find_folder(sub, path)) return found;
    }
    return nullptr;
}

// Adds to `counter` instead of setting it, so the caller must start it at 0.
void count_files(PresetFolder const& folder, int& counter) {
    counter += static_cast<int>(folder.files.size());
    for (PresetFolder const& sub : folder.folders) count_files(sub, counter);
}

int preset_count(PresetFolder const& folder) {
    int counter = 0;
    count_files(folder, counter);
    return counter;
}

void BrowserModel::rescan() {
    std::filesystem::path const user = user_presets_dir();
    // Comes before the scan, so that a folder made here can be found by it.
    if (!user.empty()) create_folders(user);
    bool cut = false;
    library = scan_presets(presets_dir(), &cut, library_bound);
    if (cut)
        host.browser_log(
            ("preset library scan stopped at " + std::to_string(library_bound) + " entries").c_str());
    // These go with every scan, while `seen` stays: its entries are checked against each file's
    // modification time.
    shapes.clear();
    file_clips.clear();
    // A shown folder that has vanished falls back to the root. The root's own path needs its own
    // test, because find_folder() would not find it.
    if (!folder.empty() && folder != library.path && find_folder(library, folder) == nullptr) folder.clear();
    ++changes;
}

std::vector<PresetFolder const*> BrowserModel::local_folders() const {
    std::vector<PresetFolder const*> out;
    // During a search local_files() already goes through the sub-folders, so none are listed on
    // their own.
    if (!search.text.empty()) return out;
    // Set only at the root, where the user's presets are left out because the sidebar gives them a
    // row of their own. Inside a folder it is empty and skips nothing.
    std::filesystem::path const user = folder.empty() ? user_presets_dir() : std::filesystem::path();
    for (PresetFolder const& sub : folder_node()->folders)
        if (user.empty() || sub.path != user) out.push_back(&sub);
    return out;
}

// Without a search text, gives the files of the current folder only. With one, it goes through the
// folders below too and labels each match with its path from here: a file in "Deep" inside "Bass"
// gets "Bass / Deep", one in the current folder an empty label.
std::vector<LocalEntry> BrowserModel::local_files() const {
    std::vector<LocalEntry> out;
    out.reserve(folder_node()->files.size());
    std::string const needle = to_lower_copy(search.text);
    std::filesystem::path const user = folder.empty() ? user_presets_dir() : std::filesystem::path();
    std::string lowered;
    // The lambda receives itself as `self`, since it cannot otherwise call itself.
    auto visit = [&](auto& self, PresetFolder const& node, std::string const& label) -> void {
        FolderTimes times(node.path);
        for (PresetFile const& file : node.files) {
            if (!needle.empty()) {
                // Tested before the time is asked for, so files that do not match cost no query
                // and are not read.
                lowered = to_lower_copy(file.name);
                if (!contains(lowered, needle)) continue;
            }
            std::filesystem::file_time_type modified;
            // A file whose time cannot be read is still listed, without an author and with note
            // -1.
            Seen const* const entry =
                times.modified(file.path, &modified) ? seen_entry(file.path, modified) : nullptr;
            out.push_back(LocalEntry{file.name, label, entry != nullptr ? entry->author : std::string(),
                                     file.path, entry != nullptr ? entry->ideal_note : -1});
        }
        if (needle.empty()) return;
        for (PresetFolder const& sub : node.folders) {
            if (!user.empty() && sub.path == user) continue;
            self(self, sub, label.empty() ? sub.name : label + " / " + sub.name);
        }
    };
    visit(visit, *folder_node(), std::string());
    return out;
}

// Kind 0 is a folder, 1 a preset file and 2 a community card. Folders come before files, and
// move_selection() walks this same order.
std::vector<BrowserEntry> BrowserModel::entries() const {
    std::vector<BrowserEntry> out;
    if (community_view) {
        out.reserve(community.list.cards.size());
        for (community::Card const& card : community.list.cards)
            out.push_back(BrowserEntry{2, card.title, {}, card.id});
        return out;
    }
    for (PresetFolder const* sub : local_folders()) out.push_back(BrowserEntry{0, sub->name, sub->path, 0});
    for (LocalEntry& file : local_files())
        out.push_back(BrowserEntry{1, std::move(file.name), std::move(file.path), 0});
    return out;
}

// -1 when the file's time cannot be read or the preset cannot be decoded. seen_entry() never
// returns null, so its result is used directly.
int BrowserModel::ideal_note_of(std::filesystem::path const& path) const {
    std::error_code error;
    std::filesystem::file_time_type const modified = std::filesystem::last_write_time(path, error);
    if (error) return -1;
    return seen_entry(path, modified)->ideal_note;
}

// Reads a preset only when its path is new or its modification time has changed. The result points
// into `seen`, and a later change to the file overwrites that entry in place.
BrowserModel::Seen const* BrowserModel::seen_entry(std::filesystem::path const& path,
                                                   std::filesystem::file_time_type modified) const {
    auto const known = seen.find(path);
    if (known != seen.end() && known->second.modified == modified) return &known->second;
    // These defaults are stored for an unreadable file too, so it is not read again until it
    // changes.
    int note = -1;
    std::string author;
    if (std::optional<Patch> const patch = read_preset(path, nullptr, nullptr)) {
        note = patch->ideal_note;
        author = patch->author != nullptr ? patch->author : "";
    }
    Seen fresh{modified, note, std::move(author)};
    if (known != seen.end()) {
        known->second = std::move(fresh);
        return &known->second;
    }
    return &seen.emplace(path, std::move(fresh)).first->second;
}

std::vector<TreeRow> BrowserModel::tree() const {
    std::filesystem::path const user = user_presets_dir();
    // The user's folder may be the library root itself, which find_folder() would miss.
    PresetFolder const* const u = library.path == user ? &library : find_folder(library, user);
    int total = 0;
    count_files(library, total);
    int user_total = 0;
    if (u != nullptr) count_files(*u, user_total);
    std::vector<TreeRow> rows;
    // The user's presets are counted in their own row: 120 in all with 20 of the user's shows 100
    // here. Having no children by its flag, this row cannot be toggled with the left and right
    // keys.
    rows.push_back(TreeRow{"All Installed", library.path, 0, total - user_total, false, true});
    append_rows(library, 1, expanded, user, rows);
    if (!user.empty()) {
        // The user's row appears even when the scan has no such folder; its count is then 0.
        bool const open = expanded.count(user) != 0;
        rows.push_back(
            TreeRow{kUserPresetFolder, user, 0, user_total, u != nullptr && !u->folders.empty(), open});
        if (u != nullptr && open) append_rows(*u, 1, expanded, {}, rows);
    }
    return rows;
}

void BrowserModel::toggle_folder(std::filesystem::path const& p) {
    // erase() returns how many it removed, so 0 means that the folder was collapsed and must now
    // be added.
    if (!expanded.erase(p)) expanded.insert(p);
    ++changes;
}

// Also hands the keyboard to the list, by clearing both the focus and the sidebar flag.
void BrowserModel::select(BrowserEntry const& entry) {
    selection = entry;
    focus.clear();
    sidebar_focus = false;
    has_selection = true;
    ++changes;
}

// Moves within entries() and stops at both ends: from index 8 of 10 entries, a delta of 4 gives 9.
// When nothing is selected, or the selection is no longer listed, any delta picks the first entry.
void BrowserModel::move_selection(int delta) {
    std::vector<BrowserEntry> const list = entries();
    if (list.empty()) return;
    long current = -1;
    if (has_selection)
        for (std::size_t i = 0; i < list.size(); ++i)
            if (list[i].kind == selection.kind && list[i].path == selection.path &&
                list[i].id == selection.id)
                current = static_cast<long>(i);
    long const last = static_cast<long>(list.size()) - 1;
    long const target = current < 0 ? 0 : std::clamp(current + static_cast<long>(delta), 0L, last);
    select(list[static_cast<std::size_t>(target)]);
    reveal_selection = true;
    // Reaching the last card asks for the next page, so the list grows as the user moves down.
    if (community_view && target == last) community.load_more();
}

void BrowserModel::activate(BrowserEntry const& entry) {
    switch (entry.kind) {
    case 0:
        // Opens the parent in the sidebar, so that the folder entered can have a row there.
        expanded.insert(entry.path.parent_path());
        show_folder(entry.path);
        break;
    case 1:
        select(entry);
        // Makes load_downloaded() drop a card still being downloaded, which would otherwise
        // replace the file chosen after it.
        loading_card = 0;
        // Later steps and revert_current() must not take the former card for the loaded preset.
        loaded_card = 0;
        host.browser_load_file(entry.path);
        break;
    case 2:
        select(entry);
        load(entry.id);
        break;
    default:
        break;
    }
}

// Steps from the preset the editor holds, not from the selected entry. In the local view, the
// user's presets and the installed ones are separate rings, each with all its sub-folders and
// regardless of the search text.
void BrowserModel::step_preset(int delta) {
    if (delta == 0) return;
    bool const forward = delta > 0;
    std::vector<BrowserEntry> list;
    if (community_view) {
        for (BrowserEntry& entry : entries())
            if (entry.kind != 0) list.push_back(std::move(entry));
    } else {
        // Picks up files added or removed since the last scan. It must precede the folder lookups
        // below, which point into the new tree.
        rescan();
        std::filesystem::path const user = user_presets_dir();
        if (in_user_presets()) {
            PresetFolder const* const scope = library.path == user ? &library : find_folder(library, user);
            if (scope != nullptr) collect_files(*scope, {}, list);
        } else {
            collect_files(library, user, list);
        }
    }

    std::filesystem::path const file = host.browser_file();
    long current = -1;
    for (std::size_t i = 0; i < list.size(); ++i) {
        BrowserEntry const& entry = list[i];
        if ((entry.kind == 1 && entry.path == file) || (entry.kind == 2 && entry.id == loaded_card))
            current = static_cast<long>(i);
    }
    long const count = static_cast<long>(list.size());

    // With pages still to come, the last card held is not the true end, so wrapping must wait.
    if (community_view && community.list.more) {
        long target = 0;
        if (forward) {
            if (list.empty() || current == count - 1) {
                // Remembers the step while the next page loads, since the card to go to is not in
                // the list yet.
                pending_step = delta;
                community.load_more();
                return;
            }
            target = current < 0 ? 0 : (current + 1) % count;
        } else {
            if (current <= 0) {
                // Stepping back from the first card loads every page, then wraps to the last card.
                pending_step = delta;
                community.load_more();
                return;
            }
            target = current - 1;
        }
        activate(list[static_cast<std::size_t>(target)]);
        return;
    }

    if (list.empty()) return;
    long target = 0;
    // If the loaded preset is not in this list, forward starts at the first entry and back at the
    // last.
    if (current < 0) {
        target = forward ? 0 : count - 1;
    } else {
        // Wraps at both ends: with 5 presets, forward from 4 gives 0, and back from 0 gives (0 + 5
        // - 1) % 5 = 4.
        target = forward ? (current + 1) % count : (current + count - 1) % count;
    }
    BrowserEntry const chosen = list[static_cast<std::size_t>(target)];
    // Comes first, so that activate() then selects the preset within the folder being shown.
    if (!community_view) show_folder(chosen.path.parent_path());
    activate(chosen);
}

} // namespace velmorant::ui
