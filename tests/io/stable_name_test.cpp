/*
 * Checks that equal byte strings map to one lasting pointer, so names can be compared by address,
 * also when several threads ask at once.
 */
#include "io/stable_name.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace velmorant::fxp::detail {
namespace {

TEST(StableName, EqualTextsShareOnePointerAndDifferentTextsDoNot) {
    const char* a = stable_name("Bass Drop");
    // A separate buffer shows that the lookup goes by content and not by address.
    std::string copy = "Bass Drop";
    EXPECT_EQ(a, stable_name(copy));
    EXPECT_NE(a, stable_name("Bass Drop 2"));
    EXPECT_STREQ(a, "Bass Drop");
    EXPECT_STREQ(stable_name(""), "");
}

TEST(StableName, KeepsEmbeddedBytesAndStaysValidAfterManyInsertions) {
    const char* first = stable_name("kept");
    // Adds enough entries that storage which moves its strings as it grows would leave first
    // dangling.
    for (int i = 0; i < 2000; ++i) stable_name("filler " + std::to_string(i));
    EXPECT_STREQ(first, "kept");
    EXPECT_EQ(first, stable_name("kept"));
    // Texts differing only after a zero byte are different byte strings.
    std::string with_zero("a\0b", 3);
    EXPECT_NE(stable_name(with_zero), stable_name("a"));
}

TEST(StableNameConcurrency, ThreadsInterningTheSameTextsAgree) {
    constexpr int kThreads = 8;
    constexpr int kNames = 200;
    std::vector<std::vector<const char*>> seen(kThreads, std::vector<const char*>(kNames));
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t, &seen] {
            for (int i = 0; i < kNames; ++i) seen[t][i] = stable_name("shared " + std::to_string(i));
        });
    }
    // The threads write separate rows of seen, and joining them first means that no row is read
    // while it is being written.
    for (auto& thread : threads) thread.join();
    for (int i = 0; i < kNames; ++i) {
        for (int t = 1; t < kThreads; ++t) EXPECT_EQ(seen[0][i], seen[t][i]);
        EXPECT_EQ(std::string(seen[0][i]), "shared " + std::to_string(i));
    }
}

} // namespace
} // namespace velmorant::fxp::detail
