// Small file fixtures for tests: create a file (with its folders), read one back whole, and list
// what a scanned folder tree holds.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace velmorant::test {

// Writes `text` to `path`, creating the missing folders.
void touch(const std::filesystem::path& path, const std::string& text = "x");
void write_bytes(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes);
std::vector<std::uint8_t> read_bytes(const std::filesystem::path& path);
std::string read_text(const std::filesystem::path& path);

// What one node of a scanned folder tree lists, in its order: the subfolders, each with a trailing
// '/', then the files. `Folder` is any node with `folders` and `files` that have a `name`.
template <class Folder> std::vector<std::string> entry_names(const Folder& folder) {
    std::vector<std::string> out;
    for (const auto& f : folder.folders) out.push_back(f.name + "/");
    for (const auto& f : folder.files) out.push_back(f.name);
    return out;
}

} // namespace velmorant::test
