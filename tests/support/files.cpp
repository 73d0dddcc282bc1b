/*
 * Small file helpers for tests: the writers create missing parent folders and replace old content,
 * and the readers return the whole file. All use binary mode, so bytes pass through unchanged.
 */
#include "tests/support/files.h"

#include <fstream>
#include <sstream>

namespace velmorant::test {

void touch(const std::filesystem::path& path, const std::string& text) {
    // A bare file name has no parent, and an empty path is nothing to create.
    if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

void write_bytes(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
    if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// A file that cannot be opened reads as empty text, the same as an empty file.
std::string read_text(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::vector<std::uint8_t> read_bytes(const std::filesystem::path& path) {
    const std::string text = read_text(path);
    return {text.begin(), text.end()};
}

} // namespace velmorant::test
