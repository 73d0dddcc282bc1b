/*
 * Makes uniquely named scratch folders and, for TempHome, points three environment variables into
 * one of them. The old values are saved before they are overwritten, and the destructor puts them
 * back before it deletes the folder. The environment belongs to the whole process, so nested
 * TempHome objects must end in the reverse order of their creation.
 */
#include "tests/support/temp_home.h"

#include <cstdlib>
#include <stdexcept>
#include <string>
#include <system_error>

namespace velmorant::test {
namespace {

std::filesystem::path make_temp_dir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "velmorant-test-XXXXXX").string();
    // mkdtemp replaces the X characters in place, so it needs a writable buffer, which then holds
    // the created path.
    if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    return pattern;
}

std::optional<std::string> read_env(const char* name) {
    const char* v = std::getenv(name);
    // Keeps an unset variable apart from an empty one, so `restore_env` can unset it again.
    return v ? std::optional<std::string>(v) : std::nullopt;
}

void restore_env(const char* name, const std::optional<std::string>& value) {
    if (value)
        setenv(name, value->c_str(), 1);
    else
        unsetenv(name);
}

} // namespace

TempHome::TempHome()
    : root_(make_temp_dir()), saved_home_(read_env("HOME")), saved_config_(read_env("XDG_CONFIG_HOME")),
      saved_cache_(read_env("XDG_CACHE_HOME")) {
    std::filesystem::create_directories(home());
    std::filesystem::create_directories(config());
    std::filesystem::create_directories(cache());
    setenv("HOME", home().c_str(), 1);
    setenv("XDG_CONFIG_HOME", config().c_str(), 1);
    setenv("XDG_CACHE_HOME", cache().c_str(), 1);
}

TempHome::~TempHome() {
    restore_env("HOME", saved_home_);
    restore_env("XDG_CONFIG_HOME", saved_config_);
    restore_env("XDG_CACHE_HOME", saved_cache_);
    // With an error code, a failed delete is ignored and not thrown out of the destructor.
    std::error_code ec;
    std::filesystem::remove_all(root_, ec);
}

TempDir::TempDir() : path_(make_temp_dir()) {}

TempDir::~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

} // namespace velmorant::test
