#include "browser/preset_library.h"

#include "user/files.h"
#include "user/user_paths.h"

#include <algorithm>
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

void scan_preset_folder(const std::filesystem::path& dir, int depth, PresetFolder& node) {
    for_each_visible_entry(dir, [&](const std::filesystem::path& path, const std::string& name,
                                    const std::filesystem::file_status& status) {
        if (std::filesystem::is_directory(status)) {
            // The depth limit also cuts cycles of linked folders.
            if (depth == kPresetScanDepth) return;
            PresetFolder child;
            child.name = decode_file_stem(name);
            child.path = path;
            scan_preset_folder(path, depth + 1, child);
            node.folders.push_back(std::move(child));
        } else if (std::filesystem::is_regular_file(status) && path.extension() == kPresetExtension) {
            node.files.push_back({decode_file_stem(path_to_utf8(path.stem())), path});
        }
    });
    std::sort(node.folders.begin(), node.folders.end(), entry_less<PresetFolder>);
    std::sort(node.files.begin(), node.files.end(), entry_less<PresetFile>);
}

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

PresetFolder scan_presets(const std::filesystem::path& root) {
    PresetFolder tree;
    tree.name = path_to_utf8(root.filename());
    tree.path = root;
    if (!root.empty()) scan_preset_folder(root, 0, tree);
    return tree;
}

} // namespace velmorant::ui
