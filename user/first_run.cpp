#include "user/first_run.h"

#include "user/files.h"
#include "user/user_paths.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <system_error>
#include <unistd.h>

namespace velmorant::ui {
namespace {

std::atomic<std::uint32_t> g_install_counter{0};

bool is_regular(const std::filesystem::path& path) {
    std::error_code ec;
    return std::filesystem::is_regular_file(path, ec);
}

// Content paths are ours, but they still must not leave the folder they are installed into.
bool safe_relative(const char* text) {
    if (!text || !*text) return false;
    const std::filesystem::path path(text);
    if (path.has_root_directory() || path.has_root_name()) return false;
    for (const auto& part : path)
        if (part == "." || part == "..") return false;
    return true;
}

} // namespace

bool publish_file_once(const std::filesystem::path& target, const FactoryAsset& content) {
    std::error_code ec;
    const std::filesystem::file_status status = std::filesystem::status(target, ec);
    if (std::filesystem::exists(status)) return is_regular(target);
    if (ec && ec != std::errc::no_such_file_or_directory) return false;
    if (!create_folders(target.parent_path())) return false;

    const std::uint32_t n = g_install_counter.fetch_add(1);
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    const std::string temp =
        target.string() + ".install-" + std::to_string(::getpid()) + "-" +
        std::to_string(std::chrono::duration_cast<std::chrono::nanoseconds>(now).count()) + "-" +
        std::to_string(n);
    std::FILE* file = std::fopen(temp.c_str(), "wbxe");
    if (!file) return false;
    bool written = true;
    for (std::size_t i = 0; i < content.count && written; ++i)
        written =
            std::fwrite(content.chunks[i].data, 1, content.chunks[i].size, file) == content.chunks[i].size;
    const bool closed = std::fclose(file) == 0;
    bool result = false;
    if (written && closed) result = ::link(temp.c_str(), target.c_str()) == 0 || is_regular(target);
    ::unlink(temp.c_str());
    return result;
}

bool install_factory_library(const std::filesystem::path& root) {
    std::size_t count = 0;
    const FactoryAsset* assets = factory_assets(count);
    return install_factory_library(root, assets, count);
}

bool install_factory_library(const std::filesystem::path& root, const FactoryAsset* assets,
                             std::size_t count) {
    if (root.empty()) return false;
    const std::filesystem::path marker = UserPaths::under_config(root, UserLocation::factory_marker);
    std::error_code ec;
    if (std::filesystem::exists(std::filesystem::symlink_status(marker, ec))) return true;
    if (ec && ec != std::errc::no_such_file_or_directory) return false;

    if (!assets || count == 0) return false;
    const std::filesystem::path base =
        UserPaths::under_config(root, UserLocation::presets) / kFactoryPresetFolder;
    for (std::size_t i = 0; i < count; ++i) {
        if (!safe_relative(assets[i].path)) return false;
        if (!publish_file_once(base / assets[i].path, assets[i])) return false;
    }
    const std::string text = kFactoryMarkerText;
    return write_file_atomic(marker, text.data(), text.size());
}

} // namespace velmorant::ui
