/*
 * Checks how the two update choices, the skipped version and the dismissed announcement, are kept
 * as small files in the configuration folder. Tests write through the save function or straight to
 * the file and read back the other way, so the bytes on disk are pinned as well as the round trip.
 * No choice, an oversized file and an unusable folder all read as an empty string.
 */
#include "community/update/update_choice.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/support/files.h"
#include "tests/support/temp_home.h"
#include "user/user_paths.h"

namespace velmorant::ui {
namespace {

namespace fs = std::filesystem;

class UpdateChoice : public testing::Test {
protected:
    static fs::path file(bool skipped) {
        return config_dir() / (skipped ? "skipped-version" : "dismissed-announcement");
    }

    test::TempHome home_;
};

TEST_F(UpdateChoice, EachChoiceIsItsOwnFileOfExactlyTheSavedBytes) {
    EXPECT_EQ(read_update_choice(true), "");
    EXPECT_EQ(read_update_choice(false), "");
    ASSERT_TRUE(save_update_choice(true, "0.5.0"));
    ASSERT_TRUE(save_update_choice(false, "12"));
    EXPECT_EQ(test::read_text(file(true)), "0.5.0");
    EXPECT_EQ(test::read_text(file(false)), "12");
    EXPECT_EQ(read_update_choice(true), "0.5.0");
    EXPECT_EQ(read_update_choice(false), "12");

    test::touch(file(true), " 0.5.0\n");
    EXPECT_EQ(read_update_choice(true), " 0.5.0\n") << "nothing is trimmed";
}

TEST_F(UpdateChoice, AFileOver128BytesCountsAsNoChoice) {
    // The limit is inclusive: 128 bytes are read back whole, while 5 + 124 = 129 give nothing, not
    // a shortened value.
    test::touch(file(true), std::string(128, '7'));
    EXPECT_EQ(read_update_choice(true), std::string(128, '7'));
    test::touch(file(true), "0.5.0" + std::string(124, ' '));
    EXPECT_EQ(read_update_choice(true), "");
}

TEST_F(UpdateChoice, AChoiceThatCannotBeSavedChangesNothing) {
    ASSERT_TRUE(save_update_choice(false, "6"));
    // A folder at that path makes the save fail whatever the user's rights are. The other choice
    // is a separate file and must survive.
    fs::create_directories(file(true)); // a folder where the file belongs
    EXPECT_FALSE(save_update_choice(true, "0.5.0"));
    EXPECT_EQ(read_update_choice(true), "");
    EXPECT_EQ(read_update_choice(false), "6");
}

TEST(UpdateChoiceNowhere, WithoutAConfigurationFolderNothingIsReadOrSaved) {
    test::TempHome home;
    // Both variables are overridden, since either one could lead to a configuration folder.
    setenv("HOME", "relative", 1);
    setenv("XDG_CONFIG_HOME", "", 1);
    EXPECT_EQ(read_update_choice(true), "");
    EXPECT_FALSE(save_update_choice(true, "0.5.0"));
}

} // namespace
} // namespace velmorant::ui
