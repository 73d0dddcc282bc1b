// The main area as the page builds it, from model and client states set directly: which card is
// featured, the count and the titles, the creator view, the library folder and tag chips with their
// overflow, skeletons and the LOAD MORE chip, the message blocks of every empty state, the local
// faces, the scroll keys and revealing the selection.
#include "browser/ui/cards.h"
#include "browser/ui/chip.h"
#include "browser/ui/grid.h"
#include "browser/ui/label.h"
#include "browser/ui/preset_browser.h"
#include "tests/browser/ui/ui_fixture.h"

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace velmorant;
using community::Feed;
using test::at;

// The page's main area at 1200 × 800: (266, 88, 904, 682).
constexpr double kMainX = 266;
constexpr double kMainY = 88;
constexpr double kMainW = 904;

// Fixture for checks on the component tree; nothing is painted. A test sets the model's state,
// calls page() and reads ids, texts, rectangles and items from the result. A page shows the model
// as it was when built, so a change to the model calls for another page().
class MainArea : public test::UiFixture {
protected:
    void SetUp() override {
        UiFixture::SetUp();
        make();
    }

    // The caller owns the page and the page owns its components. References taken from it, such as
    // those from grid_of() and chip(), end when the pointer is reassigned.
    std::unique_ptr<ui::PresetBrowser> page() {
        return std::make_unique<ui::PresetBrowser>(editor, *model, ui::Size{1200, 800});
    }

    // A community view of `feed` with these cards, loaded, signed in.
    void community_with(Feed feed, int cards, bool more = false) {
        model->community_view = true;
        model->feed = feed;
        model->community.session_token = "token";
        model->community.guest = false;
        // A new List replaces the old one, so loading, message, folders and quota from an earlier
        // case are gone. The tag list, the chosen tag, creator, search text, library folder and
        // view mode are not part of it and keep their values, so loops that vary them set them in
        // each round.
        community::List list;
        for (int i = 0; i < cards; ++i) {
            community::Card c;
            // Ids start at 100, so card i can be selected by 100 + i. No peaks are set, which
            // leaves these cards without a preview.
            c.id = 100 + i;
            c.title = "Card " + std::to_string(i);
            c.creator = "maker";
            c.state = "published";
            list.cards.push_back(c);
        }
        list.loaded = true;
        list.more = more;
        model->community.list = list;
    }

    static ui::Grid& grid_of(ui::PresetBrowser& p) {
        ui::Component* found = p.find("browser.grid");
        EXPECT_NE(found, nullptr);
        return dynamic_cast<ui::Grid&>(*found);
    }

    static std::string label_text(ui::PresetBrowser& p, const std::string& id) {
        const ui::Component* found = p.find(id);
        return found != nullptr ? dynamic_cast<const ui::Label&>(*found).text : "<none>";
    }

    // Texts of the grid's labels, in order.
    static std::vector<std::string> grid_labels(ui::PresetBrowser& p) {
        std::vector<std::string> out;
        // Cards, chips and skeletons are skipped by the failed cast, which leaves the message
        // texts and the error line.
        for (const auto& child : grid_of(p).children)
            if (const auto* label = dynamic_cast<const ui::Label*>(child.get())) out.push_back(label->text);
        return out;
    }

    // Ids of the page's direct children that start with `prefix`.
    static std::vector<std::string> ids_with(const ui::Component& c, const std::string& prefix) {
        std::vector<std::string> out;
        // rfind with position 0 can match only at the start, which makes it a prefix test.
        // Children are visited in order, so the last id belongs to the last chip of a row.
        for (const auto& child : c.children)
            if (child->id.rfind(prefix, 0) == 0) out.push_back(child->id);
        return out;
    }

    static const ui::Chip& chip(ui::PresetBrowser& p, const std::string& id) {
        const ui::Component* found = p.find(id);
        EXPECT_NE(found, nullptr) << id;
        return dynamic_cast<const ui::Chip&>(*found);
    }
};

// Each later case changes one condition of the first. A list view, a tag, a creator, a search or
// another feed is enough on its own to take the featured card away.
TEST_F(MainArea, TheFeaturedRule) {
    struct Case {
        const char* name;
        Feed feed;
        bool list_view;
        const char* tag;
        const char* creator;
        const char* search;
        ui::CardMode first;
    };
    const Case cases[] = {
        {"trending grid", Feed::trending, false, "", "", "", ui::CardMode::featured},
        {"trending list", Feed::trending, true, "", "", "", ui::CardMode::list},
        {"with a tag", Feed::trending, false, "bass", "", "", ui::CardMode::grid},
        {"with a creator", Feed::trending, false, "", "ann", "", ui::CardMode::grid},
        {"while searching", Feed::trending, false, "", "", "pad", ui::CardMode::grid},
        {"the NEW feed", Feed::newest, false, "", "", "", ui::CardMode::grid},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        community_with(c.feed, 3);
        // These four are assigned in each round, empty strings included, because community_with()
        // leaves them alone and the previous case's filter would otherwise stay in force.
        model->list_view = c.list_view;
        model->tag = c.tag;
        model->creator = c.creator;
        model->search.text = c.search;
        auto p = page();
        ui::Grid& grid = grid_of(*p);
        // A fatal check, since items 0 and 1 are indexed below.
        ASSERT_EQ(grid.items.size(), 3u);
        const auto& first = dynamic_cast<const ui::PresetCard&>(*grid.items[0].component);
        EXPECT_EQ(first.id, "browser.card.0");
        EXPECT_EQ(first.mode, c.first);
        // The featured height is tested first because that card belongs to the grid view, where
        // list_view is false and the last branch would give 164.
        const double height = c.first == ui::CardMode::featured ? 190 : c.list_view ? 54 : 164;
        EXPECT_DOUBLE_EQ(grid.items[0].height, height);
        // The featured card is not a tile although it stands in the grid view, so view mode alone
        // does not decide this flag.
        EXPECT_EQ(grid.items[0].tile, c.first == ui::CardMode::grid);
        const auto& second = dynamic_cast<const ui::PresetCard&>(*grid.items[1].component);
        EXPECT_EQ(second.mode, c.list_view ? ui::CardMode::list : ui::CardMode::grid) << "only the first";
        EXPECT_EQ(second.id, "browser.card.1");
    }
}

TEST_F(MainArea, CountsAndTitles) {
    struct Case {
        const char* name;
        Feed feed;
        int cards;
        bool more;
        bool loaded;
        // -1 stands for an unknown quota. The title then leaves out the numbers, even though
        // private_max is 50 in each case.
        int used;
        const char* title;
        const char* count;
    };
    // The plural follows the number of loaded cards: one card with more to come reads "1+ preset",
    // not "1+ presets". Zero cards read "0 presets" after an answer and "loading" before it.
    const Case cases[] = {
        {"one card and more", Feed::newest, 1, true, true, -1, "NEW", "1+ preset"},
        {"two cards", Feed::top, 2, false, true, -1, "TOP", "2 presets"},
        {"none", Feed::favorites, 0, false, true, -1, "FAVORITES", "0 presets"},
        {"before the first answer", Feed::trending, 0, false, false, -1, "TRENDING", "loading"},
        {"my library with quota", Feed::my_library, 3, false, true, 12, "MY LIBRARY  -  12 / 50",
         "3 presets"},
        {"my library, quota unknown", Feed::my_library, 0, false, true, -1, "MY LIBRARY", "0 presets"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        community_with(c.feed, c.cards, c.more);
        // Set after community_with(), which marks the list as loaded.
        model->community.list.loaded = c.loaded;
        model->community.list.private_used = c.used;
        model->community.list.private_max = 50;
        auto p = page();
        EXPECT_EQ(label_text(*p, "browser.title"), c.title);
        EXPECT_EQ(label_text(*p, "browser.count"), c.count);
        const auto& count = dynamic_cast<const ui::Label&>(*p->find("browser.count"));
        EXPECT_EQ(count.align, 2);
        // The main area ends at 266 + 904 = 1170, so the count label starts at 1050.
        EXPECT_DOUBLE_EQ(count.rect.x, kMainX + kMainW - 120);
        EXPECT_EQ(p->find("browser.clear_creator"), nullptr);
    }
}

// The creator view takes precedence over the feed. MY LIBRARY is chosen with a quota and a folder,
// either of which would show in the plain library view, so their absence here is due to the
// creator alone.
TEST_F(MainArea, ACreatorViewHasClearAndNoFilterRow) {
    community_with(Feed::my_library, 2);
    model->creator = "ann";
    model->community.list.private_used = 12;
    model->community.list.folders = {{"Drums", 2}};
    auto p = page();
    EXPECT_EQ(label_text(*p, "browser.title"), "PRESETS BY ann");
    EXPECT_EQ(p->find("browser.count"), nullptr);
    const ui::Chip& clear = chip(*p, "browser.clear_creator");
    EXPECT_EQ(clear.label, "CLEAR");
    EXPECT_EQ(clear.icon, "close");
    // The chip runs from 1080 to 1166 and ends 4 px inside the main area.
    EXPECT_DOUBLE_EQ(clear.rect.x, kMainX + kMainW - 90);
    EXPECT_DOUBLE_EQ(clear.rect.w, 86);
    EXPECT_EQ(p->find("browser.newfolder"), nullptr);
    EXPECT_EQ(p->find("browser.libfolder.0"), nullptr);
    // The grid starts at 88 + 34 - 12 = 110; a filter row would push it 32 px down to 142.
    EXPECT_DOUBLE_EQ(grid_of(*p).rect.y, kMainY + 34 - 12) << "no filter row";

    // chip() hands out a const reference, but the page's components are not const objects, so
    // casting it away to press is well defined. The point is in page coordinates and lies inside
    // the chip.
    const_cast<ui::Chip&>(clear).press(at(clear.rect.x + 4, clear.rect.y + 4));
    EXPECT_TRUE(model->creator.empty());
    // Clearing the creator returns to the feed that was chosen before, not to a default one.
    EXPECT_EQ(model->feed, Feed::my_library);
}

// An empty library_folder means all presets, "/" means the unfiled ones and anything else is a
// folder's name. The delete chip appears for a named folder only, and the room it needs shortens
// the row of folder chips.
TEST_F(MainArea, LibraryFolderChips) {
    struct Case {
        const char* name;
        const char* chosen;
        bool delete_chip;
        // Width kept free at the right end for the action chips. Folder chips must end by 1166 -
        // 150 = 1016, or by 1166 - 300 = 866 when the delete chip is there too.
        double reserve;
    };
    for (const Case c : {Case{"all", "", false, 150}, Case{"unfiled", "/", false, 150},
                         Case{"a folder", "Drums", true, 300}}) {
        SCOPED_TRACE(c.name);
        community_with(Feed::my_library, 1);
        model->library_folder = c.chosen;
        // "Unfiled 3" is 9 bytes: 6.4 × 9 + 22 = 79.6 px.
        model->community.list.folders = {{"", 3}, {"Drums", 2}};
        // With Unfiled and Drums this makes 14 folders, more than the row can hold, so the
        // overflow rule comes into play in all three cases.
        for (int i = 0; i < 12; ++i)
            model->community.list.folders.push_back({"Folder " + std::to_string(i), 1});
        auto p = page();
        const ui::Chip& add = chip(*p, "browser.newfolder");
        EXPECT_EQ(add.label, "NEW FOLDER");
        EXPECT_DOUBLE_EQ(add.rect.x, kMainX + kMainW - 4 - 112);
        EXPECT_DOUBLE_EQ(add.rect.y, kMainY + 34);
        EXPECT_EQ(p->find("browser.deletefolder") != nullptr, c.delete_chip);
        if (c.delete_chip) {
            // This comes to 874.4, to the right of the 866 px at which the folder chips stop in
            // this case.
            EXPECT_DOUBLE_EQ(chip(*p, "browser.deletefolder").rect.x, kMainX + kMainW - 4 - 150 - 8 - 133.6);
            EXPECT_EQ(chip(*p, "browser.deletefolder").look, ui::Look::accent);
        }
        const ui::Chip& unfiled = chip(*p, "browser.libfolder.0");
        // The folder with an empty name is the one labelled "Unfiled".
        EXPECT_EQ(unfiled.label, "Unfiled 3");
        EXPECT_DOUBLE_EQ(unfiled.rect.w, 79.6);
        EXPECT_EQ(unfiled.on, std::string(c.chosen) == "/");
        EXPECT_EQ(chip(*p, "browser.libfolder.1").on, std::string(c.chosen) == "Drums");
        // Chips up to the reserve, and none after the first that would cross it.
        const std::vector<std::string> shown = ids_with(*p, "browser.libfolder.");
        ASSERT_GE(shown.size(), 3u);
        // Fewer than 14 chips proves that the row was cut. The lower bound above keeps back()
        // valid and makes sure that more than the two fixed folders are shown.
        ASSERT_LT(shown.size(), 14u);
        const ui::Chip& last = chip(*p, shown.back());
        EXPECT_LE(last.rect.x + last.rect.w, kMainX + kMainW - 4 - c.reserve);
        // The row must not stop too early either. The next label, such as "Folder 7 1", has 10
        // bytes and would take 6.4 × 10 + 22 = 86 px after a gap of 6, so the last chip has to end
        // less than 92 px before the limit.
        EXPECT_GT(last.rect.x + last.rect.w + 6 + 6.4 * 10 + 22, kMainX + kMainW - 4 - c.reserve);
        EXPECT_DOUBLE_EQ(grid_of(*p).rect.y, kMainY + 34 + 32 - 12);

        const_cast<ui::Chip&>(unfiled).press(at(unfiled.rect.x + 2, unfiled.rect.y + 2));
        // The press switches to "/" from all or from Drums, and back to the empty value when "/"
        // was already chosen.
        EXPECT_EQ(model->library_folder, std::string(c.chosen) == "/" ? "" : "/")
            << "a second press shows all";
    }
}

TEST_F(MainArea, TagChips) {
    struct Case {
        const char* name;
        const char* tag;
        std::vector<std::string> tags;
        std::vector<std::string> labels;
    };
    // The chosen tag is moved to the front and not repeated: "lead" from {"bass", "lead"} gives
    // #lead, #bass. A chosen tag that the list lacks is still shown, even when the list is empty.
    const Case cases[] = {
        {"the service's list", "", {"bass", "lead"}, {"#bass", "#lead"}},
        {"the chosen tag first", "lead", {"bass", "lead"}, {"#lead", "#bass"}},
        {"a tag the list lacks", "pad", {"bass", "lead"}, {"#pad", "#bass", "#lead"}},
        {"only the chosen tag", "pad", {}, {"#pad"}},
        // 6.4 × 100 + 22 = 662 fits 900 - 4 - 2; the next (662 + 6 + 662) does not, nor the short one
        // after it.
        {"overflow stops the row",
         "",
         {std::string(100, 'a'), std::string(100, 'b'), "c"},
         {"#" + std::string(100, 'a')}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        community_with(Feed::trending, 1);
        // Both values outlive community_with(), so each round overwrites them.
        model->tag = c.tag;
        model->community.tags = c.tags;
        auto p = page();
        std::vector<std::string> labels;
        for (const std::string& id : ids_with(*p, "browser.tag.")) labels.push_back(chip(*p, id).label);
        EXPECT_EQ(labels, c.labels);
        if (!labels.empty()) {
            const ui::Chip& first = chip(*p, "browser.tag.0");
            // The first chip is lit just when a tag is chosen, because that tag is the one moved
            // to the front.
            EXPECT_EQ(first.on, !std::string(c.tag).empty());
            EXPECT_DOUBLE_EQ(first.rect.x, kMainX + 2);
            // The leading # is not counted in the width: "#bass" is measured as 4 bytes, 6.4 × 4 +
            // 22 = 47.6 px.
            EXPECT_DOUBLE_EQ(first.rect.w, 6.4 * static_cast<double>(labels[0].size() - 1) + 22);
        }
    }
    // No tags and none chosen: no filter row; MY LIBRARY never shows tags.
    community_with(Feed::newest, 1);
    // The loop's last case left tags in the model, and they would bring the filter row back.
    model->community.tags.clear();
    model->tag.clear();
    // The temporary page lives until the end of the full expression, long enough to read the
    // number. A reference kept from grid_of(*page()) would dangle.
    EXPECT_DOUBLE_EQ(grid_of(*page()).rect.y, kMainY + 34 - 12);
    community_with(Feed::my_library, 1);
    model->community.tags = {"bass"};
    EXPECT_EQ(page()->find("browser.tag.0"), nullptr);

    community_with(Feed::top, 1);
    model->community.tags = {"bass"};
    auto p = page();
    const ui::Chip& bass = chip(*p, "browser.tag.0");
    const_cast<ui::Chip&>(bass).press(at(bass.rect.x + 2, bass.rect.y + 2));
    EXPECT_EQ(model->tag, "bass");
}

// Each empty state gives a title, a body and, in some cases, a button. Cases differ in feed, guest
// state, filters or the list's message, and the last two leave the community view off to reach the
// local texts.
TEST_F(MainArea, MessageBlocks) {
    struct Case {
        const char* name;
        // Run after make(), so a setup may change the new model or, as in the first case, replace
        // it altogether.
        std::function<void()> setup;
        const char* title;
        const char* body;
        const char* button; // null: none
    };
    const Case cases[] = {
        {"no transport",
         [this] {
             model = std::make_unique<ui::BrowserModel>(host, nullptr, test::kBase, ui::config_dir());
             community_with(Feed::trending, 0);
         },
         "Community unavailable", "This build has no connection to the community.", nullptr},
        {"a guest on favorites",
         [this] {
             community_with(Feed::favorites, 0);
             model->community.guest = true;
         },
         "Sign in to browse", "Sign in to view, preview and download community presets.", "SIGN IN"},
        {"a failed first page",
         [this] {
             community_with(Feed::newest, 0);
             model->community.list.loaded = false;
             model->community.list.message = "The service is down.";
         },
         "Couldn't load the community", "The service is down.", "RETRY"},
        {"an empty library", [this] { community_with(Feed::my_library, 0); }, "Your library is empty",
         "Keep the preset you're playing here, private to you.", "UPLOAD PRESET"},
        {"an empty library folder",
         [this] {
             community_with(Feed::my_library, 0);
             model->library_folder = "Drums";
         },
         "Nothing in this folder", "Keep the preset you're playing here, private to you.", "UPLOAD PRESET"},
        {"nothing shared", [this] { community_with(Feed::my_presets, 0); }, "You haven't shared a preset yet",
         "Share the one you're playing.", "SHARE PRESET"},
        {"no favorites", [this] { community_with(Feed::favorites, 0); }, "No favorites yet",
         "Choose a preset and press FAVORITE to keep it here.", nullptr},
        {"no match for a tag",
         [this] {
             community_with(Feed::top, 0);
             model->tag = "bass";
         },
         "Nothing matches", "Try another search or tag.", nullptr},
        {"an empty feed", [this] { community_with(Feed::newest, 0); }, "Nothing here yet",
         "Be the first to share one.", "SHARE PRESET"},
        {"no local match", [this] { model->search.text = "zzz"; }, "Nothing matches", "Try another search.",
         nullptr},
        {"an empty local folder", [] {}, "No presets here yet",
         "Save one, or put .vlmrt files into this folder.", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new model in each round keeps a guest flag, tag, folder or missing transport from
        // reaching the next case. The two local cases set almost nothing themselves and rely on
        // this and on rescan().
        make();
        model->rescan();
        c.setup();
        auto p = page();
        ui::Grid& grid = grid_of(*p);
        // The whole list is compared, so an extra label in the grid fails as well as a wrong text
        // or a wrong order.
        EXPECT_EQ(grid_labels(*p), (std::vector<std::string>{c.title, c.body}));
        // A fatal check: the lines below index item 1, and item 2 when there is a button.
        ASSERT_EQ(grid.items.size(), c.button ? 3u : 2u);
        EXPECT_DOUBLE_EQ(grid.items[0].height, 120);
        EXPECT_FALSE(grid.items[0].tile);
        EXPECT_DOUBLE_EQ(grid.items[1].height, 20);
        const auto& body = dynamic_cast<const ui::Label&>(*grid.items[1].component);
        // The body carries a link handler in all of these cases, even where its text holds no
        // address, so a message from the service needs no special treatment.
        EXPECT_TRUE(static_cast<bool>(body.link));
        // Tone 1 is the normal body, also for a failed first page; the error line under loaded
        // cards uses tone 2.
        EXPECT_EQ(body.tone, 1);
        const ui::Component* action = p->find("browser.message_action");
        EXPECT_EQ(action != nullptr, c.button != nullptr);
        if (c.button) {
            const auto& button = dynamic_cast<const ui::Chip&>(*action);
            EXPECT_EQ(button.label, c.button);
            EXPECT_EQ(button.look, ui::Look::primary);
            EXPECT_TRUE(static_cast<bool>(button.action));
            EXPECT_DOUBLE_EQ(grid.items[2].height, 34);
        }
    }
}

// Presses what MessageBlocks only finds: SIGN IN must open the form, a link must reach the host
// and RETRY must reach the transport.
TEST_F(MainArea, MessageButtonsAndLinksAct) {
    community_with(Feed::favorites, 0);
    model->community.guest = true;
    auto p = page();
    auto& sign_in = dynamic_cast<ui::Chip&>(*p->find("browser.message_action"));
    sign_in.press(at(sign_in.rect.x + 4, sign_in.rect.y + 4));
    EXPECT_EQ(model->form, ui::Form::sign_in);

    // A new model drops the guest flag, which would otherwise lead to the sign-in block again.
    make();
    community_with(Feed::newest, 0);
    model->community.list.loaded = false;
    model->community.list.message = "See https://status.invalid/now.";
    p = page();
    auto& body = dynamic_cast<ui::Label&>(*grid_of(*p).items[1].component);
    // The handler is called directly, so the test does not depend on where the address lies within
    // the label. The address goes in without the full stop that ends the message.
    body.link("https://status.invalid/now");
    EXPECT_EQ(host.urls, std::vector<std::string>{"https://status.invalid/now"});
    const std::size_t before = transport->sent.size();
    auto& retry = dynamic_cast<ui::Chip&>(*p->find("browser.message_action"));
    retry.press(at(retry.rect.x + 4, retry.rect.y + 4));
    EXPECT_GT(transport->sent.size() + transport->open("presets").size(), before);
}

TEST_F(MainArea, NoTransportOnEveryFeed) {
    model = std::make_unique<ui::BrowserModel>(host, nullptr, test::kBase, ui::config_dir());
    for (int f = 0; f <= 5; ++f) {
        community_with(static_cast<Feed>(f), 0);
        // The guest flag alternates over the feeds to show that a missing transport wins over both
        // the sign-in text and the texts for empty feeds.
        model->community.guest = f % 2 == 0;
        auto p = page();
        EXPECT_EQ(grid_labels(*p).front(), "Community unavailable") << f;
    }
}

// What shows while loading depends on the cards already there. An empty list gives skeletons and
// no chip, while a list with cards keeps them and ends in a LOADING... chip. A failed further page
// keeps its cards and LOAD MORE and adds an error line.
TEST_F(MainArea, LoadingSkeletonsMoreAndTheErrorLine) {
    struct Case {
        const char* name;
        int cards;
        bool loading, more, list_view;
        const char* message;
        int skeletons;
        const char* more_label; // null: no chip
        bool error_line;
    };
    const Case cases[] = {
        {"first page loading, grid", 0, true, false, false, "", 9, nullptr, false},
        {"first page loading, list", 0, true, false, true, "", 6, nullptr, false},
        {"more pages", 4, false, true, false, "", 0, "LOAD MORE", false},
        {"the next page loading", 4, true, true, false, "", 0, "LOADING...", false},
        {"cards and loading", 4, true, false, false, "", 0, "LOADING...", false},
        {"a failed further page", 4, false, true, false, "Try again later.", 0, "LOAD MORE", true},
        {"the last page", 4, false, false, false, "", 0, nullptr, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        community_with(Feed::newest, c.cards, c.more);
        // community_with() has marked the list as loaded, so it is loading together with an empty
        // list that brings out the skeletons here, not a missing first answer.
        model->community.list.loading = c.loading;
        model->community.list.message = c.message;
        model->list_view = c.list_view;
        auto p = page();
        ui::Grid& grid = grid_of(*p);
        int skeletons = 0;
        for (const ui::GridItem& item : grid.items)
            if (dynamic_cast<const ui::Skeleton*>(item.component) != nullptr) {
                ++skeletons;
                // Placeholders have the size of the cards they stand for, 54 in the list and 164
                // in the grid.
                EXPECT_DOUBLE_EQ(item.height, c.list_view ? 54 : 164);
                EXPECT_EQ(item.tile, !c.list_view);
            }
        EXPECT_EQ(skeletons, c.skeletons);
        const ui::Component* more = p->find("browser.more");
        // Fatal, because the chip is dereferenced below whenever a label is expected.
        ASSERT_EQ(more != nullptr, c.more_label != nullptr);
        if (c.more_label) {
            const auto& chip = dynamic_cast<const ui::Chip&>(*more);
            EXPECT_EQ(chip.label, c.more_label);
            // LOADING... is shown as a chip without an action, so a press on it has nothing to run
            // while the page is on its way.
            EXPECT_EQ(static_cast<bool>(chip.action), std::string(c.more_label) == "LOAD MORE");
        }
        const std::vector<std::string> labels = grid_labels(*p);
        // The emptiness test has to come first, as back() on an empty vector is undefined. LOAD
        // MORE is a chip and not a label, so it cannot be taken for the error text.
        EXPECT_EQ(!labels.empty() && labels.back() == c.message, c.error_line);
        if (c.error_line) {
            // The error line comes after the chip, as the very last item of the grid.
            const ui::GridItem& last = grid.items.back();
            EXPECT_DOUBLE_EQ(last.height, 22);
            EXPECT_EQ(dynamic_cast<const ui::Label&>(*last.component).tone, 2);
            EXPECT_EQ(dynamic_cast<const ui::Label&>(*last.component).align, 1);
        }
    }
}

// Maps a card's state to its badge and subtitle. Published cards have no badge, and both an empty
// and an unknown state read UNPUBLISHED. Private cards show their folder, or Unfiled without one,
// where the others name the creator.
TEST_F(MainArea, CommunityFaces) {
    struct Case {
        const char* state;
        const char* folder;
        const char* badge;
        const char* subtitle;
    };
    const Case cases[] = {
        {"published", "", "", "by maker"},     {"processing", "", "RENDERING", "by maker"},
        {"failed", "", "FAILED", "by maker"},  {"hidden", "", "HIDDEN", "by maker"},
        {"private", "", "PRIVATE", "Unfiled"}, {"private", "Drums", "PRIVATE", "Drums"},
        {"", "", "UNPUBLISHED", "by maker"},   {"odd", "", "UNPUBLISHED", "by maker"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.state);
        community_with(Feed::my_library, 1);
        // This points into the model's list, which community_with() replaces, so it has to be
        // taken again in each round and after that call.
        community::Card& card = model->community.list.cards[0];
        card.state = c.state;
        card.folder = c.folder;
        card.likes = 5;
        card.downloads = 6;
        card.ideal_note = 62;
        card.liked = true;
        auto p = page();
        const auto& made = dynamic_cast<const ui::PresetCard&>(*grid_of(*p).items[0].component);
        EXPECT_EQ(made.face.badge, c.badge);
        EXPECT_EQ(made.face.subtitle, c.subtitle);
        // Title and creator joined without a separator. The seed chooses the card's colours, so a
        // different seed means different colours.
        EXPECT_EQ(made.face.seed, "Card 0maker");
        EXPECT_EQ(made.face.note, 62);
        EXPECT_EQ(made.face.likes, 5);
        EXPECT_EQ(made.face.downloads, 6);
        EXPECT_TRUE(made.face.liked);
        EXPECT_EQ(made.face.preview_id, 0) << "no peaks, no preview";
        EXPECT_EQ(made.entry.kind, 2);
        EXPECT_EQ(made.entry.id, 100);
    }
    community_with(Feed::newest, 2);
    // Peaks make the difference: with them the preview id is the card's own id, 101, and without
    // them it is 0.
    model->community.list.cards[1].peaks = {1, 2, 3};
    // Kind 2 marks a community entry, as on the faces above, and 101 is the id of the second card.
    model->select({2, "Card 1", {}, 101});
    auto p = page();
    const auto& second = dynamic_cast<const ui::PresetCard&>(*grid_of(*p).items[1].component);
    EXPECT_EQ(second.face.preview_id, 101);
    EXPECT_TRUE(second.face.selected);
    EXPECT_FALSE(dynamic_cast<const ui::PresetCard&>(*grid_of(*p).items[0].component).face.selected);
}

// Walks one small tree through the root, User Presets, a subfolder in list view, a search and the
// factory folder. The title, subtitles, counts and scroll key are checked along the way as the
// shown folder changes.
TEST_F(MainArea, LocalTitlesFacesAndFolders) {
    write_preset(presets() / "Alpha.vlmrt", 60, "Ann");
    write_preset(presets() / "Factory Presets" / "Kick.vlmrt");
    write_preset(user() / "Drums" / "Snare.vlmrt");
    // One level deeper than Snare, so the count on the Drums card tells whether subfolders are
    // included.
    write_preset(user() / "Drums" / "Deep" / "Tom.vlmrt");
    write_preset(user() / "Plain.vlmrt");
    host.file = presets() / "Alpha.vlmrt";
    model->open();

    auto p = page();
    EXPECT_EQ(label_text(*p, "browser.title"), "Installed");
    // The count covers presets lying directly in the shown folder, here Alpha, and not the four in
    // subfolders.
    EXPECT_EQ(label_text(*p, "browser.count"), "1 preset");
    EXPECT_EQ(p->find("browser.local_newfolder"), nullptr);
    EXPECT_EQ(grid_of(*p).key, "scroll.browser.grid.");
    // This pointer belongs to the root page and is not used after p is reassigned; the later
    // checks call grid_of() again.
    ui::Grid* grid = &grid_of(*p);
    // The factory folder; User Presets has its own row in the sidebar, not a card at the root.
    ASSERT_EQ(grid->items.size(), 2u);
    const auto& factory = dynamic_cast<const ui::FolderCard&>(*grid->items[0].component);
    EXPECT_EQ(factory.entry.name, "Factory Presets");
    EXPECT_EQ(factory.count, 1);
    EXPECT_DOUBLE_EQ(grid->items[0].height, 62);
    EXPECT_TRUE(grid->items[0].tile);
    const auto& alpha = dynamic_cast<const ui::PresetCard&>(*grid->items[1].component);
    EXPECT_EQ(alpha.id, "browser.card.1") << "ids continue after the folder cards";
    EXPECT_EQ(alpha.face.subtitle, "by Ann");
    EXPECT_EQ(alpha.face.note, 60);
    EXPECT_TRUE(alpha.face.current);
    EXPECT_TRUE(alpha.face.selected) << "opening selects the loaded file";
    // -1 means that a local file has no such count, which differs from a community card with 0
    // likes.
    EXPECT_EQ(alpha.face.likes, -1);
    EXPECT_EQ(alpha.face.downloads, -1);
    EXPECT_TRUE(alpha.face.preview_path.empty()) << "no preview file, no shape";

    model->show_folder(user());
    p = page();
    EXPECT_EQ(label_text(*p, "browser.title"), "Installed  /  User Presets");
    const ui::Chip& add = chip(*p, "browser.local_newfolder");
    EXPECT_DOUBLE_EQ(add.rect.x, kMainX + 2);
    EXPECT_DOUBLE_EQ(add.rect.w, 140);
    // The NEW FOLDER chip needs a filter row, so the grid moves down from 110 to 142.
    EXPECT_DOUBLE_EQ(grid_of(*p).rect.y, kMainY + 34 + 32 - 12);
    const auto& drums = dynamic_cast<const ui::FolderCard&>(*grid_of(*p).items[0].component);
    EXPECT_EQ(drums.count, 2) << "the whole subtree";
    EXPECT_EQ(dynamic_cast<const ui::PresetCard&>(*grid_of(*p).items[1].component).face.subtitle,
              "Installed");

    model->show_folder(user() / "Drums");
    model->list_view = true;
    p = page();
    EXPECT_EQ(label_text(*p, "browser.title"), "Installed  /  User Presets  /  Drums");
    // The folder's path is part of the key, so each folder keeps its own scroll offset. At the
    // root that part is empty.
    EXPECT_EQ(grid_of(*p).key, "scroll.browser.grid." + (user() / "Drums").string());
    EXPECT_DOUBLE_EQ(grid_of(*p).items[0].height, 54);
    EXPECT_FALSE(grid_of(*p).items[0].tile);

    // The search starts from the root and reaches into subfolders. Of the five names only Kick
    // contains a k, so the expected result is a single card.
    model->show_folder({});
    model->search.text = "k";
    p = page();
    EXPECT_EQ(label_text(*p, "browser.title"), "Installed  -  search results");
    EXPECT_EQ(label_text(*p, "browser.count"), "1 preset") << "Kick, in the factory folder";
    const auto& kick = dynamic_cast<const ui::PresetCard&>(*grid_of(*p).items[0].component);
    EXPECT_EQ(kick.face.subtitle, "Factory Presets") << "the folder label of a search result";

    model->search.text.clear();
    model->show_folder(presets() / "Factory Presets");
    p = page();
    // The same preset has another subtitle outside a search: "Factory" within its folder, the
    // folder's name among search results.
    EXPECT_EQ(dynamic_cast<const ui::PresetCard&>(*grid_of(*p).items[0].component).face.subtitle, "Factory");
    // Counts the whole library regardless of the folder shown: Alpha, Kick, Snare, Tom and Plain.
    EXPECT_EQ(ui::preset_count(model->library), 5);
}

TEST_F(MainArea, CommunityScrollKeysPerFeed) {
    for (int f = 0; f <= 5; ++f) {
        community_with(static_cast<Feed>(f), 1);
        // The "c" and the feed's number keep the scroll offsets of the feeds apart from each other
        // and from the root's key.
        EXPECT_EQ(grid_of(*page()).key, "scroll.browser.grid.c" + std::to_string(f));
    }
}

// Building a page writes the column count back to the model, so the value is read after page(). A
// selection opens the detail panel, which takes 904 - 576 = 328 px and leaves room for two
// columns.
TEST_F(MainArea, ColumnsFollowTheGrid) {
    community_with(Feed::newest, 1);
    auto p = page();
    EXPECT_DOUBLE_EQ(grid_of(*p).rect.w, kMainW);
    EXPECT_EQ(model->columns, 4);
    model->select({2, "Card 0", {}, 100});
    p = page();
    EXPECT_EQ(model->columns, 2) << "the detail panel narrows the grid to 576 px";
}

// Building the page consumes reveal_selection and moves the stored offset just far enough to bring
// the selected row into the band. Rows already inside leave the offset alone.
TEST_F(MainArea, RevealingTheSelection) {
    for (int i = 0; i < 30; ++i) {
        char name[16];
        // Two digits keep alphabetical order equal to numerical order, so the entry at index k is
        // row k.
        std::snprintf(name, sizeof name, "P%02d.vlmrt", i);
        write_preset(presets() / name);
    }
    model->open();
    model->list_view = true;
    // No filter row at the root: the grid is (266, 110, 904, 660) and its band runs from 126 to
    // 754. Row k starts 66 × k below the content's top, 126 - offset.
    struct Case {
        const char* name;
        int row;
        // The offset before and after, in pixels. Row 2 at offset 160 starts at 126 + 132 - 160 =
        // 98, which is 28 above the band, so the offset drops to 132.
        int offset;
        int after;
    };
    const Case cases[] = {
        {"28 above the band", 2, 160, 132},
        {"30 above: the nearest step of 4", 1, 96, 68},
        {"12 below the band", 11, 140, 152},
        {"10 below: the nearest step of 4", 10, 76, 88},
        {"inside", 3, 0, 0},
    };
    const std::string key = "scroll.browser.grid.";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        model->select(model->entries()[static_cast<std::size_t>(c.row)]);
        model->reveal_selection = true;
        // The stored offset is the starting point for the page built next, which reads it and
        // writes the corrected value under the same key.
        editor.choices[key] = c.offset;
        auto p = page();
        EXPECT_FALSE(model->reveal_selection);
        EXPECT_EQ(editor.choices[key], c.after);
        const ui::Grid& grid = grid_of(*p);
        EXPECT_DOUBLE_EQ(grid.rect.y, 110);
        EXPECT_DOUBLE_EQ(grid.rect.h, 660);
        const ui::Rect card = grid.items[static_cast<std::size_t>(c.row)].component->rect;
        // Offsets move in steps of 4, so a card may end up to 2 px outside the band. Row 1 at
        // offset 68 starts at 126 + 66 - 68 = 124.
        EXPECT_GE(card.y, 126 - 2);
        EXPECT_LE(card.y + card.h, 754 + 2);
    }
    // Without a matching card the request waits for a later build.
    model->clear_selection();
    model->reveal_selection = true;
    // A known offset shows that an unanswered request does not scroll the grid: both the flag and
    // the 40 must survive the build.
    editor.choices[key] = 40;
    auto p = page();
    EXPECT_TRUE(model->reveal_selection);
    EXPECT_EQ(editor.choices[key], 40);
}

} // namespace
