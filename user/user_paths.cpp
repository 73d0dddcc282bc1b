/*
 * Finds the per-user folders from environment variables and maps each location to a fixed path
 * below the configuration root. The XDG variable is tried first, then HOME with its usual
 * subfolder, and "velmorant" is appended to either. When neither is usable the result is an empty
 * path, which the functions here pass on unchanged so that it never turns into a relative one.
 */
#include "user/user_paths.h"

#include <cstdlib>

namespace velmorant::ui {
namespace {

// The environment variable's value when it is set and absolute; an empty path when it is unset,
// empty or relative, so a relative HOME never roots files in the host's working folder.
std::filesystem::path env_absolute_path(const char* name) {
    const char* value = std::getenv(name);
    if (!value || !*value) return {};
    std::filesystem::path path(value);
    return path.is_absolute() ? path : std::filesystem::path();
}

class LinuxUserPaths final : public UserPaths {
public:
    std::filesystem::path config_root() const override { return xdg_root("XDG_CONFIG_HOME", ".config"); }
    std::filesystem::path cache_root() const override {
        std::filesystem::path root = xdg_root("XDG_CACHE_HOME", ".cache");
        // Appending to an empty root would give the relative path "ui", so the empty path is
        // returned as it is.
        return root.empty() ? root : root / "ui";
    }

private:
    static std::filesystem::path xdg_root(const char* variable, const char* home_folder) {
        // With XDG_CONFIG_HOME=/a the root is /a/velmorant; with it unset or relative and HOME=/h
        // it is /h/.config/velmorant.
        std::filesystem::path base = env_absolute_path(variable);
        if (base.empty()) {
            base = env_absolute_path("HOME");
            if (base.empty()) return {};
            base /= home_folder;
        }
        return base / "velmorant";
    }
};

} // namespace

std::filesystem::path UserPaths::under_config(const std::filesystem::path& root, UserLocation location) {
    if (root.empty()) return {};
    switch (location) {
    case UserLocation::root:
        return root;
    case UserLocation::none:
        return {};
    case UserLocation::settings:
        return root / "settings.json";
    case UserLocation::logs:
        return root / "logs";
    case UserLocation::presets:
        return root / "presets";
    case UserLocation::samples:
        return root / "samples";
    case UserLocation::previews:
        return root / "previews";
    case UserLocation::community_session:
        return root / "community-session";
    case UserLocation::browser_state:
        return root / "browser.txt";
    case UserLocation::skipped_version:
        return root / "skipped-version";
    case UserLocation::dismissed_announcement:
        return root / "dismissed-announcement";
    case UserLocation::factory_marker:
        return root / "factory-library-v1.done";
    case UserLocation::wavetable_pack:
        return root / "wavetables" / "wavetables-v1.bin";
    }
    // Reached by numbers cast to the enum that match no case.
    return {};
}

UserPaths& user_paths() {
    // A function-local static is initialised once even when several threads make the first call
    // together.
    static LinuxUserPaths paths;
    return paths;
}

std::filesystem::path config_dir() {
    return UserPaths::under_config(user_paths().config_root(), UserLocation::root);
}

std::filesystem::path cache_dir() {
    return user_paths().cache_root();
}

} // namespace velmorant::ui
