#include "user/files.h"

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <exception>
#include <functional>
#include <string>
#include <system_error>
#include <thread>

#include "user/user_paths.h"

namespace velmorant::ui {
namespace {

// Shared by every plug-in instance in the process; wrapping around is harmless because the
// thread part of the name still tells concurrent writers apart.
std::atomic<std::uint32_t> temp_counter{0};

void remove_quietly(const std::string& path) {
    std::remove(path.c_str());
}

// True when `folder` is `root` or lies below it, by their components.
bool inside(const std::filesystem::path& folder, const std::filesystem::path& root) {
    const std::filesystem::path normal = folder.lexically_normal();
    const std::filesystem::path top = root.lexically_normal();
    return std::distance(top.begin(), top.end()) <= std::distance(normal.begin(), normal.end()) &&
           std::equal(top.begin(), top.end(), normal.begin());
}

} // namespace

bool read_file(const std::filesystem::path& path, std::vector<std::uint8_t>* out, std::size_t max) {
    if (!out) return false;
    // Fails for folders and other files that are not regular, as well as for missing ones.
    std::error_code ec;
    const std::uintmax_t size = std::filesystem::file_size(path, ec);
    if (ec || size > max) return false;

    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) return false;
    try {
        out->resize(static_cast<std::size_t>(size));
    } catch (const std::exception&) {
        std::fclose(file);
        return false;
    }
    if (size == 0) {
        std::fclose(file);
        return true;
    }
    const std::size_t read = std::fread(out->data(), 1, out->size(), file);
    std::fclose(file);
    return read == out->size();
}

bool create_folders(const std::filesystem::path& folder) {
    try {
        std::error_code ec;
        const std::filesystem::path root = config_dir();
        if (!root.empty() && inside(folder, root) && !std::filesystem::exists(root, ec)) {
            std::filesystem::create_directories(root.parent_path(), ec);
            // Another process may create it at the same moment; either way it exists after this.
            ::mkdir(root.c_str(), 0700);
        }
        std::filesystem::create_directories(folder, ec);
        return std::filesystem::is_directory(folder, ec);
    } catch (const std::exception&) {
        return false;
    }
}

bool write_file_atomic(const std::filesystem::path& path, const void* data, std::size_t size) {
    if (!data && size != 0) return false;
    std::string temp;
    try {
        if (path.has_parent_path()) create_folders(path.parent_path());

        // The thread hash keeps threads apart; the counter's address differs between processes
        // under address randomisation, so two processes writing the same file pick different names.
        const std::uint64_t thread_number =
            static_cast<std::uint64_t>(std::hash<std::thread::id>{}(std::this_thread::get_id())) ^
            reinterpret_cast<std::uintptr_t>(&temp_counter);
        const std::uint32_t counter = temp_counter.fetch_add(1);
        temp = path.native() + ".tmp-" + std::to_string(thread_number) + "-" + std::to_string(counter);
    } catch (const std::exception&) {
        return false;
    }

    std::FILE* file = std::fopen(temp.c_str(), "wb");
    if (!file) return false;
    const std::size_t written = size == 0 ? 0 : std::fwrite(data, 1, size, file);
    const bool closed = std::fclose(file) == 0;
    if (written != size || !closed) {
        remove_quietly(temp);
        return false;
    }
    if (std::rename(temp.c_str(), path.c_str()) != 0) {
        remove_quietly(temp);
        return false;
    }
    return true;
}

} // namespace velmorant::ui
