// A fresh HOME and XDG_CONFIG_HOME for a benchmark process, so no user's folders are touched.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <string>
#include <system_error>

namespace velmorant::bench {

// Makes a unique temporary folder and points the process's environment at it, so construct it
// before code that reads these variables and keep it alive while that code runs.
class ScratchHome {
public:
    ScratchHome() {
        std::string pattern = (std::filesystem::temp_directory_path() / "velmorant-bench-XXXXXX").string();
        // mkdtemp replaces the X's in the string's own buffer, so pattern then holds the real
        // path.
        if (mkdtemp(pattern.data())) root_ = pattern;
        std::filesystem::create_directories(root_ / "home");
        std::filesystem::create_directories(root_ / "config");
        setenv("HOME", (root_ / "home").c_str(), 1);
        setenv("XDG_CONFIG_HOME", (root_ / "config").c_str(), 1);
    }
    ~ScratchHome() {
        // The error_code overload keeps a failed removal from throwing out of the destructor.
        std::error_code ignored;
        std::filesystem::remove_all(root_, ignored);
    }
    // A copy's destructor would delete the folder while the other object still uses it.
    ScratchHome(const ScratchHome&) = delete;
    ScratchHome& operator=(const ScratchHome&) = delete;

private:
    std::filesystem::path root_;
};

} // namespace velmorant::bench
