// What a failing test heard or drew, kept for a person to look at: every such file goes through
// these helpers into one folder, <build>/test-output, and the helpers return the path for the
// failure message.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace velmorant::test {

// <build>/test-output/<name>, its folders made; `name` may hold subfolders.
std::filesystem::path test_output_path(const std::string& name);

// One column per buffer, one row per sample, as <name>.csv.
std::string write_test_csv(const std::string& name, const std::vector<std::vector<double>>& columns);
// The bytes as they are (a WAV, an image), under `name` with its extension.
std::string write_test_file(const std::string& name, const std::vector<std::uint8_t>& bytes);

} // namespace velmorant::test
