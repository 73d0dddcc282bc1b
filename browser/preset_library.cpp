#include "browser/preset_library.h"

#include "user/user_paths.h"

#include <algorithm>
#include <deque>
#include <system_error>

namespace velmorant::ui {
namespace {

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// True when `path` lies in `base` (or is it), judged on the paths as written.
bool lexically_inside(const std::filesystem::path& path, const std::filesystem::path& base) {
    const std::filesystem::path rel = path.lexically_relative(base);
    return !rel.empty() && *rel.begin() != "..";
}

template <typename Entry> bool entry_less(const Entry& a, const Entry& b) {
    const std::string la = to_lower_copy(a.name), lb = to_lower_copy(b.name);
    if (la != lb) return la < lb;
    return a.path.compare(b.path) < 0;
}

// A folder link found while the real folders were listed. It is followed only after every real
// folder, so links cannot crowd the library itself out of the entry bound. `where` finds the node
// that lists it by folder indexes from the root, which stay valid because lists only grow until the
// final sort; `chain` holds the resolved folders from the library root down to that node.
struct FolderLink {
    std::vector<std::size_t> where;
    std::filesystem::path path;
    std::string name;
    int depth;
    std::vector<std::filesystem::path> chain;
};

class PresetScan {
public:
    PresetScan(PresetFolder& root, std::size_t max_entries) : root_(root), max_entries_(max_entries) {}

    void run() {
        std::error_code ec;
        std::filesystem::path library = std::filesystem::weakly_canonical(root_.path, ec);
        if (ec) library = std::filesystem::absolute(root_.path, ec).lexically_normal();
        list(root_.path, 0, {}, {library});
        // A link is followed when its target lies outside the library (a link inside it would list
        // the same presets twice, factory presets as user presets) and holds no folder of the chain
        // that reached it (a loop would list the chain again, as many times as the depth allows).
        while (!links_.empty() && !cut_) {
            FolderLink link = std::move(links_.front());
            links_.pop_front();
            const std::filesystem::path target = std::filesystem::canonical(link.path, ec);
            if (ec || lexically_inside(target, library)) continue;
            if (std::any_of(link.chain.begin(), link.chain.end(), [&](const std::filesystem::path& on_path) {
                    return lexically_inside(on_path, target);
                }))
                continue;
            link.chain.push_back(target);
            add_folder(link.path, link.name, link.depth, std::move(link.where), link.chain);
        }
        sort_tree(root_);
    }

    bool cut() const { return cut_; }

private:
    PresetFolder& node_at(const std::vector<std::size_t>& where) {
        PresetFolder* node = &root_;
        for (std::size_t index : where) node = &node->folders[index];
        return *node;
    }

    bool take_entry() {
        if (entries_ == max_entries_) cut_ = true;
        if (cut_) return false;
        ++entries_;
        return true;
    }

    void add_folder(const std::filesystem::path& dir, const std::string& name, int depth,
                    std::vector<std::size_t> where, const std::vector<std::filesystem::path>& chain) {
        if (!take_entry()) return;
        PresetFolder& parent = node_at(where);
        parent.folders.push_back({decode_file_stem(name), dir, {}, {}});
        where.push_back(parent.folders.size() - 1);
        list(dir, depth + 1, where, chain);
    }

    // Lists the preset files and the real sub-folders of `dir` into the node at `where`; folder
    // links wait in `links_`. Hidden entries are passed over, and an error ends the folder quietly.
    void list(const std::filesystem::path& dir, int depth, const std::vector<std::size_t>& where,
              const std::vector<std::filesystem::path>& chain) {
        std::error_code ec;
        std::filesystem::directory_iterator it(dir, ec);
        if (ec) return;
        for (const std::filesystem::directory_iterator end; it != end && !cut_; it.increment(ec)) {
            if (ec) break;
            const std::filesystem::path path = it->path();
            const std::string name = path_to_utf8(path.filename());
            if (name.empty() || name.front() == '.') continue;
            std::error_code status_ec;
            const std::filesystem::file_status status = std::filesystem::status(path, status_ec);
            if (status_ec) continue;
            if (std::filesystem::is_directory(status)) {
                if (depth == kPresetScanDepth) continue;
                if (it->is_symlink(status_ec)) {
                    links_.push_back({where, path, name, depth, chain});
                    continue;
                }
                std::vector<std::filesystem::path> child_chain = chain;
                child_chain.push_back(chain.back() / path.filename());
                add_folder(path, name, depth, where, child_chain);
            } else if (std::filesystem::is_regular_file(status) && path.extension() == kPresetExtension) {
                if (!take_entry()) break;
                node_at(where).files.push_back({decode_file_stem(path_to_utf8(path.stem())), path});
            }
        }
    }

    static void sort_tree(PresetFolder& node) {
        for (PresetFolder& child : node.folders) sort_tree(child);
        std::sort(node.folders.begin(), node.folders.end(), entry_less<PresetFolder>);
        std::sort(node.files.begin(), node.files.end(), entry_less<PresetFile>);
    }

    PresetFolder& root_;
    const std::size_t max_entries_;
    std::size_t entries_ = 0;
    bool cut_ = false;
    std::deque<FolderLink> links_;
};

} // namespace

std::filesystem::path presets_dir() {
    return UserPaths::under_config(user_paths().config_root(), UserLocation::presets);
}

std::filesystem::path user_presets_dir() {
    const std::filesystem::path root = presets_dir();
    return root.empty() ? std::filesystem::path() : root / kUserPresetFolder;
}

bool is_factory_preset(const std::filesystem::path& path) {
    const std::filesystem::path base = (presets_dir() / kFactoryPresetFolder).lexically_normal();
    return lexically_inside(path.lexically_normal(), base);
}

bool is_user_preset_folder(const std::filesystem::path& path) {
    const std::filesystem::path user = user_presets_dir();
    if (user.empty() || path.empty()) return false;
    std::error_code ec_user, ec_path;
    const std::filesystem::path resolved_user = std::filesystem::weakly_canonical(user, ec_user);
    const std::filesystem::path resolved = std::filesystem::weakly_canonical(path, ec_path);
    if (ec_user || ec_path) return false;
    return lexically_inside(resolved, resolved_user);
}

std::string decode_file_stem(const std::string& stem) {
    std::string out;
    out.reserve(stem.size());
    for (std::size_t i = 0; i < stem.size();) {
        if (stem[i] == '%' && i + 2 < stem.size()) {
            const int hi = hex_digit(stem[i + 1]), lo = hex_digit(stem[i + 2]);
            if (hi >= 0 && lo >= 0 && (hi | lo) != 0) {
                out.push_back(static_cast<char>(hi * 16 + lo));
                i += 3;
                continue;
            }
        }
        out.push_back(stem[i]);
        ++i;
    }
    return out;
}

std::string path_to_utf8(const std::filesystem::path& path) {
    return path.string();
}

std::string to_lower_copy(std::string text) {
    // Not std::tolower: a locale the host sets (Latin-1, say) would lower bytes of UTF-8 sequences.
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

PresetFolder scan_presets(const std::filesystem::path& root, bool* cut, std::size_t max_entries) {
    PresetFolder tree;
    tree.name = path_to_utf8(root.filename());
    tree.path = root;
    bool stopped = false;
    if (!root.empty()) {
        PresetScan scan(tree, max_entries);
        scan.run();
        stopped = scan.cut();
    }
    if (cut) *cut = stopped;
    return tree;
}

} // namespace velmorant::ui
