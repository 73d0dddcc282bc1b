/*
 * Checks how the per-user config and cache directories follow from HOME and the XDG variables, and
 * how fixed names are joined below the config root. The tests create a TempHome first and change
 * the process environment afterwards, then ask user_paths() or the free functions for the result.
 * An unusable environment has to give an empty path, and an empty root has to stay empty through
 * the join. The joining tests pass their root directly, so they need no environment at all.
 */
#include "user/user_paths.h"

#include "tests/support/temp_home.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace velmorant::ui {
namespace {

// An empty optional removes the variable, while an empty string leaves it set to nothing. The
// cases need both states, and the 1 lets a new value replace an old one.
void set_env(const char* name, const std::optional<std::string>& value) {
    if (value)
        setenv(name, value->c_str(), 1);
    else
        unsetenv(name);
}

struct RootCase {
    const char* name;
    // nullopt means the variable is unset for the case.
    std::optional<std::string> home, xdg_config, xdg_cache;
    // An empty string here means that no root can be derived.
    std::string config_root, cache_root;
};

class UserRoots : public ::testing::TestWithParam<RootCase> {
protected:
    // Built before the test body runs, so the body's own set_env calls come last and decide the
    // outcome.
    test::TempHome home_;
};

TEST_P(UserRoots, FollowTheEnvironment) {
    const RootCase& c = GetParam();
    set_env("HOME", c.home);
    set_env("XDG_CONFIG_HOME", c.xdg_config);
    set_env("XDG_CACHE_HOME", c.xdg_cache);
    // user_paths() returns the same object for each case, so its roots must reflect the current
    // environment, not the one at first use.
    EXPECT_EQ(user_paths().config_root(), std::filesystem::path(c.config_root));
    EXPECT_EQ(user_paths().cache_root(), std::filesystem::path(c.cache_root));
    EXPECT_EQ(config_dir(), std::filesystem::path(c.config_root));
    EXPECT_EQ(cache_dir(), std::filesystem::path(c.cache_root));
}

// Config and cache are resolved separately: in XdgWithoutHome the absolute /cfg is used, but the
// relative cache value falls back to a missing HOME and gives nothing.
INSTANTIATE_TEST_SUITE_P(
    Environment, UserRoots,
    ::testing::Values(
        RootCase{"HomeOnly", "/home/user", std::nullopt, std::nullopt, "/home/user/.config/velmorant",
                 "/home/user/.cache/velmorant/ui"},
        RootCase{"XdgWins", "/home/user", "/cfg", "/cch", "/cfg/velmorant", "/cch/velmorant/ui"},
        RootCase{"XdgEmptyFallsBackToHome", "/home/user", "", "", "/home/user/.config/velmorant",
                 "/home/user/.cache/velmorant/ui"},
        RootCase{"XdgRelativeFallsBackToHome", "/home/user", "cfg", "./cache", "/home/user/.config/velmorant",
                 "/home/user/.cache/velmorant/ui"},
        RootCase{"HomeSlash", "/", std::nullopt, std::nullopt, "/.config/velmorant", "/.cache/velmorant/ui"},
        RootCase{"HomeTrailingSlash", "/home/user/", std::nullopt, std::nullopt,
                 "/home/user/.config/velmorant", "/home/user/.cache/velmorant/ui"},
        RootCase{"HomeRelative", "home/user", std::nullopt, std::nullopt, "", ""},
        RootCase{"HomeEmpty", "", "", "", "", ""},
        RootCase{"NothingSet", std::nullopt, std::nullopt, std::nullopt, "", ""},
        RootCase{"XdgWithoutHome", std::nullopt, "/cfg", "relative", "/cfg/velmorant", ""}),
    [](const ::testing::TestParamInfo<RootCase>& param_info) { return std::string(param_info.param.name); });

TEST(UserLocations, JoinFixedNamesBelowTheRoot) {
    const std::filesystem::path root = "/r/velmorant";
    const struct {
        // A plain int lets the table hold 13 and -1, which must give an empty path, as 1 does.
        int location;
        const char* joined;
    } cases[] = {
        {0, "/r/velmorant"},
        {1, ""},
        {2, "/r/velmorant/settings.json"},
        {3, "/r/velmorant/logs"},
        {4, "/r/velmorant/presets"},
        {5, "/r/velmorant/samples"},
        {6, "/r/velmorant/previews"},
        {7, "/r/velmorant/community-session"},
        {8, "/r/velmorant/browser.txt"},
        {9, "/r/velmorant/skipped-version"},
        {10, "/r/velmorant/dismissed-announcement"},
        {11, "/r/velmorant/factory-library-v1.done"},
        {12, "/r/velmorant/wavetables/wavetables-v1.bin"},
        {13, ""},
        {-1, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(UserPaths::under_config(root, static_cast<UserLocation>(c.location)),
                  std::filesystem::path(c.joined))
            << "location " << c.location;
}

// Joining onto an empty root would give a relative path such as settings.json, which would land in
// the working directory.
TEST(UserLocations, EmptyRootGivesEmptyPaths) {
    for (int location = 0; location <= 12; ++location)
        EXPECT_TRUE(UserPaths::under_config({}, static_cast<UserLocation>(location)).empty());
}

TEST(UserLocations, NoConfigRootMeansNoLocations) {
    test::TempHome home;
    // Must be unset, or it could supply a root and hide the relative HOME.
    unsetenv("XDG_CONFIG_HOME");
    setenv("HOME", "relative/home", 1);
    EXPECT_TRUE(config_dir().empty());
    EXPECT_TRUE(UserPaths::under_config(user_paths().config_root(), UserLocation::settings).empty());
}

TEST(UserPathsInstance, IsOneObject) {
    EXPECT_EQ(&user_paths(), &user_paths());
}

} // namespace
} // namespace velmorant::ui
