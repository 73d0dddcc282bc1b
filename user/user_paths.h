// The two per-user roots (configuration and cache) found from the environment, and the fixed name of
// every per-user file below the configuration root. Nothing is cached: every call looks again.
#pragma once

#include <filesystem>

namespace velmorant::ui {

// Values are stable: callers may store or cast them, and any other value yields an empty path.
enum class UserLocation : int {
    root = 0,
    none = 1,
    settings = 2,
    logs = 3,
    presets = 4,
    samples = 5,
    previews = 6,
    community_session = 7,
    browser_state = 8,
    skipped_version = 9,
    dismissed_announcement = 10,
    factory_marker = 11,
    wavetable_pack = 12,
};

// The folder below `presets` that holds the factory library, installed there on first run.
inline constexpr const char* kFactoryPresetFolder = "Factory Presets";

// An empty path always means "unavailable", never the current folder. Safe from any thread.
class UserPaths {
public:
    virtual ~UserPaths() = default;
    virtual std::filesystem::path config_root() const = 0;
    virtual std::filesystem::path cache_root() const = 0;

    // Pure path arithmetic on a root the caller got from config_root(); empty for an empty root,
    // for `none` and for unknown values.
    static std::filesystem::path under_config(const std::filesystem::path& root, UserLocation location);
};

// The process-wide provider, created on first use and alive until exit.
UserPaths& user_paths();

// The configuration root, or an empty path.
std::filesystem::path config_dir();
// The cache root, or an empty path.
std::filesystem::path cache_dir();

} // namespace velmorant::ui
