/*
 * Writes test results below the build folder and returns their paths. Both writers get their path
 * from `test_output_path`, which makes the folders first, since an output stream creates the file
 * but not its parents.
 */
#include "tests/support/test_output.h"

#include <algorithm>
#include <fstream>
#include <system_error>

namespace velmorant::test {

std::filesystem::path test_output_path(const std::string& name) {
    const std::filesystem::path file = std::filesystem::path(VELMORANT_BUILD_DIR) / "test-output" / name;
    // A failure is not reported here; the path is returned either way.
    std::error_code ec;
    std::filesystem::create_directories(file.parent_path(), ec);
    return file;
}

std::string write_test_csv(const std::string& name, const std::vector<std::vector<double>>& columns) {
    const std::filesystem::path file = test_output_path(name + ".csv");
    std::ofstream out(file);
    std::size_t rows = 0;
    for (const auto& c : columns) rows = std::max(rows, c.size());
    for (std::size_t r = 0; r < rows; ++r) {
        for (std::size_t c = 0; c < columns.size(); ++c) {
            if (c) out << ',';
            // A short column leaves its field empty but keeps its comma, so the columns stay
            // aligned: {1, 2} and {5} give "1,5" and then "2,".
            if (r < columns[c].size()) out << columns[c][r];
        }
        out << '\n';
    }
    return file.string();
}

std::string write_test_file(const std::string& name, const std::vector<std::uint8_t>& bytes) {
    const std::filesystem::path file = test_output_path(name);
    // The temporary stream closes at the end of this statement, so the file is written out before
    // its path is returned.
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return file.string();
}

} // namespace velmorant::test
