// Gives a test its own empty HOME, XDG_CONFIG_HOME and XDG_CACHE_HOME, restored and removed afterwards,
// so nothing of the user's setup leaks into a test and nothing of a test leaks out.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace velmorant::test {

class TempHome {
public:
    TempHome();
    ~TempHome();
    TempHome(const TempHome&) = delete;
    TempHome& operator=(const TempHome&) = delete;

    const std::filesystem::path& root() const { return root_; }
    std::filesystem::path home() const { return root_ / "home"; }
    std::filesystem::path config() const { return root_ / "config"; }
    std::filesystem::path cache() const { return root_ / "cache"; }

private:
    std::filesystem::path root_;
    std::optional<std::string> saved_home_, saved_config_, saved_cache_;
};

// A fresh empty directory, removed with everything in it when the object goes.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

} // namespace velmorant::test
