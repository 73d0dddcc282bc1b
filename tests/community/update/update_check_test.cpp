/*
 * Runs whole update checks against the local site and looks at what they hand over, how often, and
 * how quickly they can be destroyed. A check starts its work when it is constructed, so the site's
 * files, the environment and the saved choices must be in place before that. The tests then poll
 * take until the result is published, or destroy the check while a request or a name lookup is
 * still pending. The site's log of fetched paths shows how far a check got.
 */
#include "community/update/update_check.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "community/thread_reaper.h"
#include "community/update/update_choice.h"
#include "tests/community/network_stalls.h"
#include "tests/community/update/site_fixture.h"
#include "tests/support/temp_home.h"

namespace velmorant::ui {
namespace {

// The check finished, or nothing after 30 s: the wait only paces the loop, nothing is timed.
bool take_within_guard(UpdateCheck& check, std::vector<UpdateMessage>* out) {
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // A successful take has already filled `out`, so the caller can read it as soon as this
    // returns true. On a timeout `out` keeps what it held.
    while (!check.take(out)) {
        if (std::chrono::steady_clock::now() > give_up) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// The service setting points at the local site for the check; choices live in a fresh home.
class UpdateCheckSite : public test::SiteSuite {
protected:
    // The base class goes first: it asserts that the service is up and clears what earlier tests
    // left on the site.
    void SetUp() override {
        test::SiteSuite::SetUp();
        setenv("VELMORANT_COMMUNITY_URL", service_->origin().c_str(), 1);
        setenv("VELMORANT_COMMUNITY_CA_FILE", service_->ca_file().c_str(), 1);
    }
    // The environment belongs to the whole process, so the settings would otherwise leak into
    // later tests. This also clears the addresses that single tests set themselves.
    void TearDown() override {
        unsetenv("VELMORANT_COMMUNITY_URL");
        unsetenv("VELMORANT_COMMUNITY_CA_FILE");
    }

    // A manifest offering 0.5.0 and announcement 7, each text with one picture (the announcement's
    // with two), all on the site.
    static void put_site(double manifest_hang_s = 0) {
        // A test changes one answer by putting the same path again after this call; the later put
        // wins.
        const std::string o = service_->origin();
        put("/apps/velmorant/manifest.php",
            "{\"schema\":1,\"update\":{\"version\":\"0.5.0\",\"downloadUrl\":\"" + o +
                "/download\",\"markdown\":\"" + o +
                "/apps/velmorant/content.php?v=0.5.0\"},\"announcement\":{\"id\":7,\"markdown\":\"" + o +
                "/apps/velmorant/announcements/announcement-7.md\"}}",
            200, manifest_hang_s);
        // The query is part of the path under which the site stores a file, so it must match the
        // manifest's address exactly.
        put("/apps/velmorant/content.php?v=0.5.0",
            "# 0.5.0\n\nFaster.\n\n![The new page](" + o + "/p/u.png)\n");
        put("/apps/velmorant/announcements/announcement-7.md",
            "# News\r\n![a](" + o + "/p/a.png)\r\n![b](" + o + "/p/b.png)\r\n");
        put("/p/u.png", test::make_png(4, 3, CAIRO_FORMAT_ARGB32, 0xFF0000FF));
        // RGB24 leaves the top byte unused, so this red has no alpha of its own; the check is
        // expected to deliver it as opaque 0xFFFF0000.
        put("/p/a.png", test::make_png(2, 2, CAIRO_FORMAT_RGB24, 0x00FF0000));
        put("/p/b.png", test::make_png(1, 5, CAIRO_FORMAT_ARGB32, 0x80800000));
    }

    // Turns each message into one line, such as "update 0.5.0 with 1 pictures", so a single
    // comparison covers kind, order, version or id, and picture count.
    static std::vector<std::string> summary(const std::vector<UpdateMessage>& messages) {
        std::vector<std::string> out;
        for (const UpdateMessage& m : messages)
            out.push_back((m.is_update ? "update " + m.version : "announcement " + m.id) + " with " +
                          std::to_string(m.images.size()) + " pictures");
        return out;
    }

    // Runs one check from start to result. A timeout marks the test as failed but still returns an
    // empty list, so callers that index into the result assert its contents first.
    static std::vector<UpdateMessage> run_check() {
        UpdateCheck check;
        std::vector<UpdateMessage> messages;
        EXPECT_TRUE(take_within_guard(check, &messages));
        return messages;
    }

    // Made anew for each test, so no saved choice is carried over from another one.
    test::TempHome home_;
};

TEST_F(UpdateCheckSite, TheUpdateThenTheAnnouncementEachWithItsPictures) {
    put_site();
    const std::vector<UpdateMessage> messages = run_check();
    ASSERT_EQ(summary(messages),
              (std::vector<std::string>{"update 0.5.0 with 1 pictures", "announcement 7 with 2 pictures"}));
    const UpdateMessage& offer = messages[0];
    EXPECT_EQ(offer.download_url, service_->origin() + "/download");
    EXPECT_EQ(offer.markdown, "# 0.5.0\n\nFaster.\n\n![The new page](" + service_->origin() + "/p/u.png)\n");
    const Image& picture = offer.images.at(service_->origin() + "/p/u.png");
    EXPECT_EQ(picture.width, 4);
    // 4 × 3 pixels make 12 equal values; the opaque colour is the same premultiplied or not.
    EXPECT_EQ(picture.pixels, ImagePixels(12, 0xFF0000FF));
    EXPECT_EQ(messages[1].images.at(service_->origin() + "/p/a.png").pixels, ImagePixels(4, 0xFFFF0000));
}

TEST_F(UpdateCheckSite, AnUpdateWhoseTextIsMissingIsDroppedAndTheAnnouncementStays) {
    put_site();
    // Replaces the text that put_site stored. The manifest still offers 0.5.0, so only the failed
    // text can make the update disappear.
    put("/apps/velmorant/content.php?v=0.5.0", "gone", 404);
    EXPECT_EQ(summary(run_check()), (std::vector<std::string>{"announcement 7 with 2 pictures"}));
}

TEST_F(UpdateCheckSite, TheUsersChoicesAreReadForEachCheck) {
    put_site();
    // Both choices name exactly what the manifest offers, 0.5.0 and 7, so both messages are held
    // back.
    ASSERT_TRUE(save_update_choice(true, "0.5.0"));
    ASSERT_TRUE(save_update_choice(false, "7"));
    EXPECT_TRUE(run_check().empty());

    // The five characters of the version and 124 spaces are one byte over the 128 that a choice
    // may have, so it counts as no choice and the update returns. The dismissed 6 is not the
    // offered 7, so the announcement returns too.
    ASSERT_TRUE(save_update_choice(true, "0.5.0" + std::string(124, ' '))); // 129 bytes: unreadable
    ASSERT_TRUE(save_update_choice(false, "6"));
    EXPECT_EQ(summary(run_check()),
              (std::vector<std::string>{"update 0.5.0 with 1 pictures", "announcement 7 with 2 pictures"}));
}

TEST_F(UpdateCheckSite, AManifestThatCannotBeFetchedGivesNothing) {
    put_site();
    // The body is readable JSON, so it is the status 500 that makes the check give up. The log
    // then shows that no text or picture was asked for.
    put("/apps/velmorant/manifest.php", "{\"schema\":1}", 500);
    EXPECT_TRUE(run_check().empty());
    EXPECT_EQ(fetched(), std::vector<std::string>{"/apps/velmorant/manifest.php"});
}

class UpdateCheckConcurrency : public UpdateCheckSite {};

TEST_F(UpdateCheckConcurrency, TakeIsFalseUntilPublishedThenTrueOnceThenFalse) {
    put_site(1.0); // the manifest answers after a second, so the first take comes before publication
    UpdateCheck check;
    // Three placeholders, where the site yields two messages, so an untouched vector and a
    // delivered result have different sizes.
    std::vector<UpdateMessage> messages(3);
    EXPECT_FALSE(check.take(&messages));
    EXPECT_EQ(messages.size(), 3u) << "a take before publication leaves the vector alone";
    ASSERT_TRUE(take_within_guard(check, &messages));
    EXPECT_EQ(messages.size(), 2u);
    std::vector<UpdateMessage> again;
    EXPECT_FALSE(check.take(&again));
    EXPECT_FALSE(check.take(&again));
}

TEST_F(UpdateCheckConcurrency, AnEmptyResultIsAlsoTakenExactlyOnce) {
    unsetenv("VELMORANT_COMMUNITY_URL"); // the built-in origin is never looked up
    UpdateCheck check;
    std::vector<UpdateMessage> messages(2);
    ASSERT_TRUE(take_within_guard(check, &messages));
    EXPECT_TRUE(messages.empty()) << "the old contents are replaced";
    EXPECT_FALSE(check.take(&messages));
}

TEST_F(UpdateCheckConcurrency, DestroyingTheCheckDuringAHangingManifestReturns) {
    put_site(30.0);
    {
        UpdateCheck check;
        const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        // The site logs the manifest request before it answers, so a logged path means the check
        // is now waiting inside the request. Destroying it earlier would not exercise the stop
        // during a transfer.
        while (fetched().empty() && std::chrono::steady_clock::now() < give_up)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ASSERT_EQ(fetched(), std::vector<std::string>{"/apps/velmorant/manifest.php"});
    }
    EXPECT_EQ(fetched(), std::vector<std::string>{"/apps/velmorant/manifest.php"})
        << "nothing after the stop";
}

// The stage at which the network holds the check up: after connecting, after the manifest request,
// or before there is an address to connect to.
enum class Stall { silent_site, unanswered_manifest, hanging_lookup };

// GoogleTest finds this by argument lookup and shows the sentence in place of the raw enum value.
void PrintTo(Stall stall, std::ostream* os) {
    *os << (stall == Stall::silent_site           ? "a site that accepts and never answers"
            : stall == Stall::unanswered_manifest ? "a manifest the site never sends"
                                                  : "a name lookup that hangs");
}

class UpdateCheckStopConcurrency : public UpdateCheckSite, public testing::WithParamInterface<Stall> {};

// Closing an editor destroys its check on the host's thread: that never waits on the network.
TEST_P(UpdateCheckStopConcurrency, DestroyingTheCheckReturnsAtOnceWhateverTheNetworkDoes) {
    ASSERT_TRUE(test::lookups_stay_on_this_machine());
    test::SilentService silent;
    ASSERT_GT(silent.port(), 0);
    put_site(30.0);
    // Set before the check is constructed, since that is when it starts. The remaining case,
    // unanswered_manifest, keeps the address from SetUp and relies on the 30 s hang put above.
    if (GetParam() == Stall::silent_site) setenv("VELMORANT_COMMUNITY_URL", silent.origin().c_str(), 1);
    if (GetParam() == Stall::hanging_lookup)
        setenv("VELMORANT_COMMUNITY_URL", (std::string("https://") + test::kHangingHost).c_str(), 1);
    // Read before the check starts, so the wait below can tell this check's lookup from those of
    // earlier tests.
    const int lookups = test::hanging_lookups_begun();
    auto check = std::make_unique<UpdateCheck>();
    // Each case waits for its own sign that the check has reached the stall. Without it, the
    // destruction could be timed before any network work had begun.
    switch (GetParam()) {
    case Stall::silent_site:
        ASSERT_TRUE(silent.wait_for_client(std::chrono::seconds(10)));
        break;
    case Stall::hanging_lookup:
        ASSERT_TRUE(test::wait_for_hanging_lookup(lookups, std::chrono::seconds(10)));
        break;
    case Stall::unanswered_manifest: {
        const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (fetched().empty() && std::chrono::steady_clock::now() < give_up)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ASSERT_FALSE(fetched().empty());
        break;
    }
    }
    // Gives a check that fails early time to publish. The take must still be false, or the timing
    // below would measure a check that had already finished.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    std::vector<UpdateMessage> none;
    EXPECT_FALSE(check->take(&none)) << "still waiting on the network";

    // Only the destructor is timed; reset runs it on this thread, as closing an editor would.
    const double ms = test::milliseconds_taken([&] { check.reset(); });
    std::cout << "update check destroyed in " << ms << " ms\n";
    RecordProperty("stop_ms", std::to_string(ms));
    EXPECT_LT(ms, 500.0) << "a generous bound for a loaded machine; the goal is 50 ms";
    // The download itself ends too, so nothing is left for the reaper for long.
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    // Destruction may leave a thread to finish on its own, so the count is polled for up to 5 s
    // and must reach zero well before the 30 s hang would end.
    while (community::threads_awaiting_reaper() != 0 && std::chrono::steady_clock::now() < give_up)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(community::threads_awaiting_reaper(), 0);
}

INSTANTIATE_TEST_SUITE_P(Stalls, UpdateCheckStopConcurrency,
                         testing::Values(Stall::silent_site, Stall::unanswered_manifest,
                                         Stall::hanging_lookup));

TEST_F(UpdateCheckConcurrency, ChecksInSeveralEditorsRunSideBySide) {
    put_site();
    std::vector<std::thread> editors;
    // Sized before the threads start and not resized afterwards, so the reference each thread
    // captures stays valid and no two threads write to the same element.
    std::vector<std::vector<UpdateMessage>> taken(3);
    for (auto& out : taken)
        editors.emplace_back([&out] {
            UpdateCheck check;
            take_within_guard(check, &out);
        });
    for (std::thread& editor : editors) editor.join();
    // Read only after every join. A check that timed out leaves its vector empty and fails here,
    // since the threads ignore the result of the wait.
    for (const auto& out : taken) EXPECT_EQ(out.size(), 2u);
}

} // namespace
} // namespace velmorant::ui
