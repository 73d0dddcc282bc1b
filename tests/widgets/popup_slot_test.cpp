// The re-entrant paths: an action runs inside the popup's own press, release or choose and opens
// the next popup, which replaces the one still running. Run in the sanitizer build, these show that
// nothing destroyed is touched; here they also show what the slot holds at each step.
#include "widgets/popup_slot.h"

#include "tests/widgets/test_editor_model.h"
#include "tests/widgets/widget_fixture.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace velmorant::ui {
namespace {

using test::at;

// The centre of row i of the popup (or of its open sub-menu).
Point centre(const PopupMenu& menu, int i) {
    const Rect r = menu.item_rect(static_cast<std::size_t>(i));
    return {r.x + r.w / 2, r.y + r.h / 2};
}

struct SlotTest : testing::Test {
    test::TestEditorModel model;
    PopupMenu* during = nullptr; // what the slot held inside the action
    std::size_t parked_during = 0;

    // A row whose action opens something through the model and notes the slot's state.
    MenuItem opening(const std::string& label, std::function<void()> open) {
        MenuItem item;
        item.label = label;
        item.action = [this, open] {
            open();
            during = model.popup.get();
            parked_during = model.popup.parked();
        };
        return item;
    }
    MenuItem opens_menu() {
        return opening("Open menu", [this] { model.open_menu({MenuItem{}}, "NEXT", 300, 300); });
    }
    MenuItem opens_confirmation() {
        return opening("Delete", [this] { model.open_confirmation("Sure?", "Cancel", "Delete", [] {}); });
    }
    void open_root(std::vector<MenuItem> items) { model.open_menu(std::move(items), "", 100, 100); }
};

TEST_F(SlotTest, ARowWhoseActionOpensTheNextPopup) {
    const struct {
        const char* what;
        bool confirmation;
        bool box;
    } cases[] = {{"menu", false, false}, {"confirmation", true, true}};
    for (const auto& c : cases) {
        open_root({c.confirmation ? opens_confirmation() : opens_menu()});
        PopupMenu* root = model.popup.get();
        model.popup.collect();
        const Point p = centre(*root, 0);
        EXPECT_TRUE(model.popup.press(at(p.x, p.y))) << c.what;
        ASSERT_NE(during, root) << c.what; // the new popup was in the slot at once
        EXPECT_EQ(parked_during, 1u);      // the running one was parked, not destroyed
        EXPECT_EQ(model.popup.get(), during);
        EXPECT_EQ(model.popup.parked(), 0u); // gone once the press returned
        EXPECT_EQ(model.popup->box, c.box) << c.what;
        EXPECT_TRUE(model.menu_open());
    }
}

TEST_F(SlotTest, ASubmenuRowWhoseActionOpensTheNextPopup) {
    for (const bool confirmation : {false, true}) {
        MenuItem parent_row;
        parent_row.label = "More";
        parent_row.submenu = true;
        parent_row.children = {MenuItem{}, confirmation ? opens_confirmation() : opens_menu()};
        open_root({parent_row});
        model.popup.collect();
        PopupMenu* root = model.popup.get();
        root->choose(0);
        ASSERT_TRUE(root->child);
        // The press goes through the parent to its child; the parent then reads the child's state.
        const Point p = centre(*root->child, 1);
        EXPECT_TRUE(model.popup.press(at(p.x, p.y)));
        EXPECT_NE(during, root);
        EXPECT_EQ(parked_during, 1u);
        EXPECT_EQ(model.popup.get(), during);
        EXPECT_EQ(model.popup.parked(), 0u);
    }
}

TEST_F(SlotTest, ASecondaryReleaseWhoseActionOpensTheNextPopup) {
    for (const bool confirmation : {false, true}) {
        open_root({MenuItem{}, confirmation ? opens_confirmation() : opens_menu()});
        PopupMenu* root = model.popup.get();
        const Point p = centre(*root, 1);
        EXPECT_TRUE(model.popup.release(at(p.x, p.y, MouseButton::secondary)));
        EXPECT_NE(during, root);
        EXPECT_EQ(model.popup.get(), during);
        EXPECT_EQ(model.popup.parked(), 0u);
    }
}

TEST_F(SlotTest, AConfirmButtonThatOpensANotice) {
    model.open_confirmation("Save over the preset?", "Cancel", "Save", [this] {
        model.open_notice("SAVED", "The preset was saved.");
        during = model.popup.get();
    });
    PopupMenu* box = model.popup.get();
    const Rect confirm = box->button_rect(1);
    EXPECT_TRUE(model.popup.press(at(confirm.x + 10, confirm.y + 10)));
    ASSERT_NE(during, box);
    EXPECT_EQ(model.popup->title, "SAVED");
    EXPECT_EQ(model.popup->items.size(), 1u);
    EXPECT_FALSE(model.popup->closing);
    EXPECT_EQ(model.popup.parked(), 0u);

    // An announcement button that shows the next announcement.
    MenuItem next;
    next.label = "Next";
    next.action = [this] { model.show_announcement("TWO", "second", {MenuItem{}}, {}); };
    model.show_announcement("ONE", "first", {next}, {});
    EXPECT_TRUE(model.popup.choose(0));
    EXPECT_EQ(model.popup->title, "TWO");
    EXPECT_EQ(model.popup.parked(), 0u);
}

TEST_F(SlotTest, ReplacedPopupsWaitForTheOutermostCallOrTheNextCollect) {
    open_root({MenuItem{}});
    model.popup.collect();
    {
        const PopupSlot::Dispatch outer(model.popup);
        {
            const PopupSlot::Dispatch inner(model.popup);
            open_root({MenuItem{}});
        }
        EXPECT_EQ(model.popup.parked(), 1u); // still inside the outer call
        model.popup.collect();               // a collect inside a call waits too
        EXPECT_EQ(model.popup.parked(), 1u);
        EXPECT_TRUE(model.popup.dispatching());
    }
    EXPECT_EQ(model.popup.parked(), 0u);
    EXPECT_FALSE(model.popup.dispatching());

    // Outside any call the replaced popup lives until the next collect (the editor's tick).
    open_root({MenuItem{}});
    EXPECT_EQ(model.popup.parked(), 1u);
    model.popup.clear();
    EXPECT_FALSE(model.popup);
    EXPECT_FALSE(model.menu_open());
    EXPECT_EQ(model.popup.parked(), 2u);
    model.popup.collect();
    EXPECT_EQ(model.popup.parked(), 0u);

    // Without a popup the event calls send nothing.
    EXPECT_FALSE(model.popup.press(at(1, 1)));
    EXPECT_FALSE(model.popup.release(at(1, 1)));
    EXPECT_FALSE(model.popup.wheel(WheelEvent{}));
    EXPECT_FALSE(model.popup.choose(0));
}

} // namespace
} // namespace velmorant::ui
