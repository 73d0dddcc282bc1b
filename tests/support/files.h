// Small file fixtures for tests: create a file (with its folders) and read one back whole.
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

} // namespace velmorant::test
