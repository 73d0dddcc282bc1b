/*
 * Finds the sample folder, converts between files and references, and scans the folder into a
 * sorted tree. Both conversions ask samples_dir for the folder at each call, so without a
 * configuration root both return empty. The scan calls itself for each subfolder, filling a child
 * that is attached to its parent only if samples were found in it.
 */
#include "samples/sample_folder.h"

#include "user/files.h"
#include "user/user_paths.h"

#include <algorithm>
#include <cctype>

namespace velmorant::ui {
namespace {

// The root is depth 0, so folders at depth 8 still have their files listed, but their subfolders
// are not entered.
constexpr int kMaxFolderDepth = 8;

std::string lowered(const std::string& text) {
    std::string out = text;
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// Bytes compare as unsigned, so the non-ASCII bytes of UTF-8 names sort after ASCII letters even
// where char is signed.
bool sample_entry_less(const std::string& a, const std::string& b) {
    const std::string la = lowered(a), lb = lowered(b);
    return std::lexicographical_compare(la.begin(), la.end(), lb.begin(), lb.end(), [](char x, char y) {
        return static_cast<unsigned char>(x) < static_cast<unsigned char>(y);
    });
}

void scan_sample_folder(const std::filesystem::path& folder, int depth, SampleFolder* into) {
    for_each_visible_entry(folder, [&](const std::filesystem::path& path, const std::string& name,
                                       const std::filesystem::file_status& status) {
        if (std::filesystem::is_directory(status)) {
            // The depth limit also ends cycles of symbolic links.
            if (depth == kMaxFolderDepth) return;
            SampleFolder child;
            child.name = name;
            child.path = path;
            scan_sample_folder(path, depth + 1, &child);
            // The child is scanned before this test, so a chain of folders without a WAV file
            // disappears from the bottom up.
            if (!child.files.empty() || !child.folders.empty()) into->folders.push_back(std::move(child));
        } else if (std::filesystem::is_regular_file(status) && lowered(path.extension().string()) == ".wav") {
            into->files.push_back({path.stem().string(), path});
        }
    });
    std::sort(into->folders.begin(), into->folders.end(),
              [](const SampleFolder& a, const SampleFolder& b) { return sample_entry_less(a.name, b.name); });
    std::sort(into->files.begin(), into->files.end(),
              [](const SampleFile& a, const SampleFile& b) { return sample_entry_less(a.name, b.name); });
}

} // namespace

std::filesystem::path samples_dir() {
    return UserPaths::under_config(user_paths().config_root(), UserLocation::samples);
}

std::string sample_reference(const std::filesystem::path& file) {
    const std::filesystem::path folder = samples_dir();
    if (folder.empty()) return {};
    const std::filesystem::path relative =
        file.lexically_normal().lexically_relative(folder.lexically_normal());
    if (relative.empty() || relative.has_root_directory()) return {};
    // After normalising, parent steps can only stand at the front of the relative path, so testing
    // its first component is enough.
    if (*relative.begin() == "..") return {};
    // Forward slashes on every platform keep a reference stored in a preset independent of the
    // system that wrote it.
    return relative.generic_string();
}

std::filesystem::path resolve_sample_reference(const std::string& reference) {
    if (reference.empty()) return {};
    const std::filesystem::path relative(reference);
    if (relative.has_root_directory()) return {};
    // Components are tested before normalising, so "a/../b.wav" is refused although it would end
    // up inside the folder.
    for (const auto& part : relative)
        if (part == "..") return {};
    const std::filesystem::path folder = samples_dir();
    if (folder.empty()) return {};
    return (folder / relative).lexically_normal();
}

SampleFolder scan_samples(const std::filesystem::path& root) {
    SampleFolder tree;
    tree.name = root.filename().string();
    tree.path = root;
    if (!root.empty()) scan_sample_folder(root, 0, &tree);
    return tree;
}

} // namespace velmorant::ui
