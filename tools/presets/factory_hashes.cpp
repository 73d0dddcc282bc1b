// Prints the table of shipped factory files that user/first_run_shipped.inc holds: one entry per
// file of a factory library folder, sorted by path, with its size and `factory_file_hash`. When a
// build replaces factory files, the entries of the library it replaces are added to that table
// (the old ones stay), so an install from any earlier build is recognised as unchanged.
//
//   factory_hashes FACTORY_DIR
#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "user/first_run.h"

int main(int argc, char** argv) {
    namespace fs = std::filesystem;
    if (argc != 2) {
        std::fprintf(stderr, "usage: factory_hashes FACTORY_DIR\n");
        return 2;
    }
    try {
        std::vector<std::string> paths;
        for (const auto& entry : fs::recursive_directory_iterator(argv[1]))
            if (entry.is_regular_file())
                paths.push_back(fs::relative(entry.path(), argv[1]).generic_string());
        std::sort(paths.begin(), paths.end());
        for (const std::string& path : paths) {
            std::ifstream in(fs::path(argv[1]) / path, std::ios::binary);
            const std::vector<char> bytes{std::istreambuf_iterator<char>(in),
                                          std::istreambuf_iterator<char>()};
            std::printf("{\"%s\", %zu, 0x%016" PRIx64 "ull},\n", path.c_str(), bytes.size(),
                        velmorant::ui::factory_file_hash(bytes.data(), bytes.size()));
        }
        return paths.empty() ? 1 : 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "factory_hashes: %s\n", e.what());
        return 1;
    }
}
