// The detail panel: which chips each kind of card offers, the rows of tags with their empty cells,
// the texts (counts in full, the tempo-only row), the keyboard's range and marked key, and the
// art's hold-to-play.
#include "browser/ui/detail_panel.h"

#include "browser/ui/chip.h"
#include "browser/ui/grid.h"
#include "browser/ui/label.h"
#include "browser/ui/preset_browser.h"
#include "tests/browser/ui/ui_fixture.h"

#include <memory>
#include <string>
#include <vector>

namespace {

using namespace velmorant;
using test::at;

// The fixture builds whole pages instead of a bare panel: page_with() fills the model with one
// selected card and constructs a PresetBrowser, and the tests look the panel's parts up by id.
class DetailPanel : public test::UiFixture {
protected:
    void SetUp() override {
        UiFixture::SetUp();
        make();
        host.player = &player;
    }

    // The page with `card` as the only, selected card of a signed-in community view.
    std::unique_ptr<ui::PresetBrowser> page_with(const community::Card& card) {
        // The model is filled before the page is constructed, since the tests read the panel
        // straight afterwards without a tick or refresh in between. The token and guest = false
        // together make the session signed in.
        model->community_view = true;
        model->community.session_token = "token";
        model->community.guest = false;
        community::List list;
        list.cards.push_back(card);
        list.loaded = true;
        model->community.list = list;
        model->select({2, card.title, {}, card.id});
        return std::make_unique<ui::PresetBrowser>(editor, *model, ui::Size{1200, 800});
    }

    static ui::Stack& stack(ui::PresetBrowser& p) {
        auto* found = dynamic_cast<ui::Stack*>(p.find("browser.detail"));
        EXPECT_NE(found, nullptr);
        return *found;
    }

    // Direct children are walked in order, so the ids come back in the stack's order and a
    // comparison checks that order as well as the set.
    static std::vector<std::string> chip_ids(ui::PresetBrowser& p) {
        std::vector<std::string> out;
        for (const auto& c : stack(p).children)
            if (dynamic_cast<const ui::Chip*>(c.get())) out.push_back(c->id);
        return out;
    }

    static community::Card card(const char* state, bool mine) {
        community::Card c;
        c.id = 41;
        c.title = "Glass Horizon";
        c.creator = "maker";
        c.state = state;
        c.mine = mine;
        c.peaks.assign(160, 120);
        return c;
    }

    ui::PreviewPlayer player;
};

TEST_F(DetailPanel, ChipsByStateAndOwner) {
    using Ids = std::vector<std::string>;
    // These five chips lead each case below, whatever the state or owner; with() copies them and
    // adds the tail that differs.
    const Ids head{"browser.detail.close", "browser.detail.creator", "browser.detail.preview",
                   "browser.detail.load", "browser.detail.save"};
    auto with = [&head](Ids tail) {
        Ids all = head;
        all.insert(all.end(), tail.begin(), tail.end());
        return all;
    };
    struct Case {
        const char* state;
        bool mine;
        Ids want;
    };
    const Case cases[] = {
        {"published", false,
         with({"browser.detail.like", "browser.detail.favorite", "browser.detail.web", "browser.detail.copy",
               "browser.detail.report"})},
        {"published", true,
         with({"browser.detail.like", "browser.detail.favorite", "browser.detail.edit",
               "browser.detail.state", "browser.detail.delete", "browser.detail.web",
               "browser.detail.copy"})},
        {"private", true,
         with({"browser.detail.edit", "browser.detail.move", "browser.detail.sharecopy",
               "browser.detail.delete"})},
        {"processing", true, with({"browser.detail.edit", "browser.detail.delete"})},
        {"failed", true, with({"browser.detail.edit", "browser.detail.state", "browser.detail.delete"})},
    };
    for (const Case& c : cases) {
        auto p = page_with(card(c.state, c.mine));
        EXPECT_EQ(chip_ids(*p), c.want) << c.state << (c.mine ? " mine" : "");
        // The rect is the same for each state: in the 1200 × 800 page it ends at 1170 and 770, 30
        // px from the right and bottom edges.
        EXPECT_EQ(test::box(stack(*p).rect), test::box(ui::Rect{854, 88, 316, 682}));
    }

    auto p = page_with(card("published", true));
    // One id serves two jobs, unpublishing a published card and retrying a failed one, so the
    // label has to be checked and not just the id.
    EXPECT_EQ(dynamic_cast<ui::Chip&>(*p->find("browser.detail.state")).label, "UNPUBLISH");
    p = page_with(card("failed", true));
    EXPECT_EQ(dynamic_cast<ui::Chip&>(*p->find("browser.detail.state")).label, "RETRY");

    community::Card held = card("private", true);
    held.folder = "Basses";
    p = page_with(held);
    // Each paragraph overwrites the flag, so the result is that of the last one. The rfind from
    // position 0 tests for a prefix, which leaves the rest of the line free.
    bool status = false;
    for (const auto& child : stack(*p).children)
        if (auto* para = dynamic_cast<const ui::Paragraph*>(child.get()))
            status = para->tone == 2 && !para->lines.empty() &&
                     para->lines[0].rfind("Private: kept in your library, in \"Basses\".", 0) == 0;
    EXPECT_TRUE(status) << "the private status names the folder";
}

TEST_F(DetailPanel, TagRowsCountsAndTempo) {
    community::Card c = card("published", false);
    // Three tags fill a row, so the fourth, with index 3, starts a second row. Its other two cells
    // hold placeholders as wide as a tag chip, so the lone chip is not stretched across the row.
    c.tags = {"bass", "dark", "wide", "fm"};
    c.likes = 1234;
    c.downloads = 56789;
    c.bpm = 120;
    auto p = page_with(c);
    const ui::Stack& s = stack(*p);
    std::vector<const ui::StackRow*> tag_rows;
    for (const ui::StackRow& row : s.rows)
        if (!row.cells.empty() && row.cells[0].first->id.rfind("browser.detail.tag.", 0) == 0)
            tag_rows.push_back(&row);
    ASSERT_EQ(tag_rows.size(), 2u);
    ASSERT_EQ(tag_rows[1]->cells.size(), 3u);
    EXPECT_EQ(tag_rows[1]->cells[0].first->id, "browser.detail.tag.3");
    EXPECT_EQ(dynamic_cast<ui::Chip&>(*tag_rows[1]->cells[0].first).label, "#fm");
    for (int i : {1, 2}) {
        const ui::Component& empty = *tag_rows[1]->cells[static_cast<std::size_t>(i)].first;
        EXPECT_FALSE(empty.interactive());
        EXPECT_EQ(empty.rect.w, tag_rows[0]->cells[0].first->rect.w) << "tag chips keep one width";
    }

    std::vector<const ui::Label*> labels;
    for (const auto& child : s.children)
        if (auto* l = dynamic_cast<const ui::Label*>(child.get())) labels.push_back(l);
    auto label = [&labels](const std::string& text) -> const ui::Label* {
        for (const ui::Label* l : labels)
            if (l->text == text) return l;
        return nullptr;
    };
    ASSERT_NE(label("1234 likes    56789 downloads"), nullptr) << "counts in full";
    // With a tempo and no ideal note the panel shows a single label row and no keyboard.
    const ui::Label* tempo = label("RECOMMENDED    120 BPM");
    ASSERT_NE(tempo, nullptr);
    EXPECT_EQ(tempo->rect.h, 18.0);
    EXPECT_EQ(p->find("browser.detail.keys"), nullptr);

    c.ideal_note = 60;
    c.bpm = 0;
    // Assigning p destroys the old page. The names s, tag_rows, labels and tempo refer into it and
    // must not be used from here on.
    p = page_with(c);
    auto* keys = dynamic_cast<ui::NoteKeys*>(p->find("browser.detail.keys"));
    ASSERT_NE(keys, nullptr);
    EXPECT_EQ(keys->rect.h, 46.0);
    int empty_tempo = 0;
    for (const auto& child : stack(*p).children)
        if (auto* l = dynamic_cast<const ui::Label*>(child.get()); l && l->text.empty() && l->tone == 2)
            ++empty_tempo;
    EXPECT_EQ(empty_tempo, 1) << "the note row keeps an empty tempo half";
}

TEST_F(DetailPanel, KeyboardRangeAndMarkedKey) {
    struct Case {
        int note, start;
    };
    // The start is a C, a multiple of 12, held within 0 to 96. The keyboard covers two octaves, so
    // 60 is shown on 48 to 71 and 66 on 60 to 83, while 120 and 127 lie above the top range of 96
    // to 119.
    for (const Case c : {Case{60, 48}, Case{66, 60}, Case{5, 0}, Case{120, 96}, Case{127, 96}, Case{0, 0}})
        EXPECT_EQ(ui::note_keys_start(c.note), c.start) << c.note;

    auto accents = [this](int note) {
        ui::NoteKeys keys(note);
        keys.rect = {0, 0, 280, 46};
        r.clear_all();
        paint(keys);
        std::vector<ui::Rect> out;
        for (const auto& call : r.calls)
            if (call.op == "fill" && test::same_colour(call.color, theme().primary)) out.push_back(call.rect);
        return out;
    };
    const auto c4 = accents(60);
    ASSERT_EQ(c4.size(), 1u);
    // 280 px over 14 white keys gives 20 px each. Seven white keys, C3 to B3, come before C4, so
    // it starts at 140.
    EXPECT_EQ(c4[0].x, 7 * 20.0) << "C4 is the eighth white key from C3";
    const auto fs4 = accents(66);
    ASSERT_EQ(fs4.size(), 1u);
    // F4 is the fourth white key and ends at 80; the black key starts 0.32 of a key width before
    // that, at 73.6.
    EXPECT_NEAR(fs4[0].x, 4 * 20.0 - 0.32 * 20.0, 1e-9) << "F#4 is the black key after F4";
    EXPECT_TRUE(accents(120).empty()) << "above the top keyboard nothing is marked";
}

TEST_F(DetailPanel, HoldingTheArtPlaysThePreview) {
    auto p = page_with(card("published", false));
    auto& art = dynamic_cast<ui::DetailArt&>(*p->find("browser.detail.art"));
    EXPECT_TRUE(art.interactive());
    EXPECT_FALSE(art.press(at(art.rect.x + 5, art.rect.y + 5, ui::MouseButton::secondary)));
    EXPECT_TRUE(art.press(at(art.rect.x + 5, art.rect.y + 5)));
    EXPECT_TRUE(art.dragging());
    // The test caches no clip for card 41, so the press starts a fetch instead of playing.
    // Releasing before it arrives must clear preview_pending again.
    EXPECT_EQ(model->preview_pending, 41) << "the preview is fetched";
    art.release(at(art.rect.x + 5, art.rect.y + 5));
    EXPECT_FALSE(art.dragging());
    EXPECT_EQ(model->preview_pending, 0);

    community::Card silent = card("published", false);
    // Empty peaks mean no preview, and both ways to play go dead together: the art takes no
    // pointer and the chip gets an empty action, which is what disables a chip.
    silent.peaks.clear();
    p = page_with(silent);
    EXPECT_FALSE(p->find("browser.detail.art")->interactive());
    EXPECT_FALSE(dynamic_cast<ui::Chip&>(*p->find("browser.detail.preview")).action)
        << "HOLD TO PLAY disabled";
}

} // namespace
