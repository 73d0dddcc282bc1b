// The master pitch settings dialog in an offscreen editor: the card and controls each algorithm
// gets, the knobs' values and read-outs against the host parameters they send, the phase-lock
// switch, and what opening the dialog does to the popup, link mode and a macro recording.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/host_parameters.h"
#include "pages/keyboard/master_pitch_dialog.h"
#include "pages/keyboard/tool_dialogs.h"
#include "tests/pages/keyboard/tool_rig.h"
#include "widgets/button.h"
#include "widgets/knob.h"
#include "widgets/popup_menu.h"

namespace velmorant::ui {
namespace {

using test::rect_text;
using test::ToolRig;

// Returns null when no dialog is open or when it is of another type, so callers assert the result
// before using it. Settling first lets the opening finish, so the rectangles read afterwards are
// final.
MasterPitchDialog* open_dialog(ToolRig& rig) {
    rig.e().open_pitch_settings();
    rig.settle();
    return dynamic_cast<MasterPitchDialog*>(rig.e().dialog());
}

// Keeps child order, so comparing the result checks the order of the controls as well as their
// presence.
std::vector<std::string> child_ids(Component const& parent) {
    std::vector<std::string> out;
    for (auto const& child : parent.children) out.push_back(child->id);
    return out;
}

TEST(MasterPitchDialog, EachAlgorithmGetsItsCardAndControls) {
    struct Case {
        int algorithm;
        char const* name;
        // Centring gives (1200 - 210) / 2 = 495 for the narrow card, (1200 - 250) / 2 = 475 for
        // the wide one, and (800 - 220) / 2 = 290 for the top of both.
        Rect panel;
        std::vector<std::string> children;
        // A pair of knobs sits at 30% and 70% of the card's width: 475 + 75 = 550 and 475 + 175 =
        // 650 in the wide card, 495 + 63 = 558 and 495 + 147 = 642 in the narrow one.
        std::vector<double> knob_x; // centres, in child order after DONE
    };
    // A 1200 x 800 window: the card is centred, x rounded down.
    std::vector<Case> const cases = {
        {0,
         "GRANULAR",
         {495, 290, 210, 220},
         {"master.pitch.dialog.close", "master.pitch.dialog.setting0"},
         {600}},
        {1,
         "PHASE VOCODER",
         {495, 290, 210, 220},
         {"master.pitch.dialog.close", "master.pitch.dialog.phase_lock"},
         {}},
        {2,
         "SIGNALSMITH",
         {475, 290, 250, 220},
         {"master.pitch.dialog.close", "master.pitch.dialog.setting2", "master.pitch.dialog.setting3"},
         {550, 650}},
        // Outside 0..2: the Signalsmith controls in the narrow card.
        {5,
         "SIGNALSMITH",
         {495, 290, 210, 220},
         {"master.pitch.dialog.close", "master.pitch.dialog.setting2", "master.pitch.dialog.setting3"},
         {558, 642}},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.algorithm);
        ToolRig rig; // with a live block, which may hold any algorithm the host sent
        // Written straight into the live block, past the editor's setter, so the dialog has to
        // cope with a number such as 5 by itself.
        rig.live->pitch_algorithm = c.algorithm;
        MasterPitchDialog* const dialog = open_dialog(rig);
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->id, kPitchSettingsDialogId);
        EXPECT_EQ(dialog->algorithm, c.algorithm);
        EXPECT_STREQ(pitch_algorithm_name(dialog->algorithm), c.name);
        // The dialog itself covers the whole window; the visible card is panel, and the children
        // are placed from that.
        EXPECT_EQ(rect_text(dialog->rect), rect_text(Rect{0, 0, 1200, 800}));
        EXPECT_EQ(rect_text(dialog->panel), rect_text(c.panel));
        EXPECT_EQ(child_ids(*dialog), c.children);
        Rect const& p = dialog->panel;
        // DONE is always the first child. It ends 20 short of the card's right edge and 16 above
        // its bottom.
        EXPECT_EQ(rect_text(dialog->children[0]->rect),
                  rect_text(Rect{p.x + p.w - 100, p.y + p.h - 42, 80, 26}));
        // Child 0 is DONE, hence i + 1. The phase vocoder has no knobs, so the loop is empty for
        // it and its switch is checked below.
        for (std::size_t i = 0; i < c.knob_x.size(); ++i) {
            auto const* knob = dynamic_cast<Knob const*>(dialog->children[i + 1].get());
            ASSERT_NE(knob, nullptr);
            EXPECT_DOUBLE_EQ(knob->centre_x(), c.knob_x[i]);
            EXPECT_DOUBLE_EQ(knob->centre_y(), p.y + 95);
            EXPECT_EQ(knob->rect.w, 44);
        }
        // The switch is centred in the narrow card: 27.5 + 155 + 27.5 = 210.
        if (c.algorithm == 1) {
            EXPECT_EQ(rect_text(dialog->children[1]->rect), rect_text(Rect{p.x + 27.5, p.y + 82, 155, 30}));
        }
    }
}

TEST(MasterPitchDialog, KnobsShowTheSettingAndSendItsHostParameter) {
    struct Case {
        int algorithm;
        int setting;
        float stored; // in the setting's unit
        // Position within the setting's range: grain runs from 10 to 40 ms, so 25 gives 15 / 30 =
        // 0.5, and the shift runs from -12 to 12 semitones, so 3.5 gives 15.5 / 24.
        double knob;  // the knob's value: the host parameter's normalised value
        char const* text;
        bool bipolar;
    };
    std::vector<Case> const cases = {
        {0, 0, 40, 1.0, "40 ms", false},
        {0, 0, 25, 0.5, "25 ms", false},
        {0, 0, 10, 0.0, "10 ms", false},
        {2, 2, 8000, 0.4, "8000 Hz", false},
        {2, 3, 0, 0.5, "+0.0 st", true},
        {2, 3, -12, 0.0, "-12.0 st", true},
        {2, 3, 3.5f, 15.5 / 24.0, "+3.5 st", true},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.text);
        ToolRig rig({.live = false}); // the editor's own copy of the settings
        // The algorithm decides which knobs the dialog creates, so it is chosen before the dialog
        // opens.
        rig.e().set_pitch_algorithm(c.algorithm);
        rig.e().set_master_pitch_setting(c.setting, c.stored);
        ASSERT_FALSE(rig.host_values.empty());
        // Choosing the algorithm may have sent a value of its own; the last entry belongs to the
        // setting just made.
        test::HostValue const sent = rig.host_values.back();
        EXPECT_EQ(sent.id, kMasterSettingIds[std::size_t(c.setting)]);
        ASSERT_NE(open_dialog(rig), nullptr);
        auto* const knob = rig.find<Knob>(kMasterPitchSettingId + std::to_string(c.setting));
        ASSERT_NE(knob, nullptr);
        // Compared with the table and then with what was sent, so a matching mistake in the knob
        // and the sender would still show. The tolerance covers settings stored as float.
        EXPECT_NEAR(knob->value(), c.knob, 1e-6);
        EXPECT_NEAR(knob->value(), sent.normalised, 1e-6) << "the knob is the host parameter";
        EXPECT_EQ(knob->text(), c.text);
        EXPECT_EQ(knob->bipolar, c.bipolar);
    }
}

TEST(MasterPitchDialog, GrainTurnedFullyDownSendsItsMinimum) {
    ToolRig rig({.live = false});
    // Starts at the top of the range, so the drag has to cross all of it to reach the minimum.
    rig.e().set_master_pitch_setting(kGrainMs, 40);
    ASSERT_NE(open_dialog(rig), nullptr);
    auto* const knob = rig.find<Knob>("master.pitch.dialog.setting0");
    ASSERT_NE(knob, nullptr);
    // Emptied after the setup, so whatever is found below came from the drag.
    rig.host_values.clear();
    double const x = knob->centre_x();
    double const y = knob->centre_y();
    rig.e().press(x, y, MouseButton::primary, false, false, rig.clock += 0.3);
    // 200 units is 50 more than the full range, so the value must stop at the end: exactly 0, not
    // below it.
    rig.e().drag(x, y + 200, false, false); // 150 units span the whole range
    rig.e().release(x, y + 200, MouseButton::primary);
    ASSERT_FALSE(rig.host_values.empty());
    EXPECT_EQ(rig.host_values.back().id, kParamMasterPitchGrain);
    EXPECT_EQ(rig.host_values.back().normalised, 0.0);
    EXPECT_EQ(knob->text(), "10 ms");
}

TEST(MasterPitchDialog, ThePhaseLockSwitchTogglesTheStoredValue) {
    ToolRig rig({.live = false});
    rig.e().set_pitch_algorithm(1);
    rig.e().set_master_pitch_setting(kPhaseLock, 0.5f); // on from 0.5
    ASSERT_NE(open_dialog(rig), nullptr);
    auto* const lock = rig.find<Button>("master.pitch.dialog.phase_lock");
    ASSERT_NE(lock, nullptr);
    EXPECT_EQ(lock->label_fn(), "PHASE LOCK: ON");
    EXPECT_TRUE(lock->toggle());
    rig.host_values.clear();
    // The first click turns the stored 0.5 into 0 and the second gives 1, not 0.5 again: the
    // switch writes the two end values whatever it started from. The order of the pairs matters,
    // as each click builds on the one before.
    for (auto [label, stored] : {std::pair{"PHASE LOCK: OFF", 0.0f}, std::pair{"PHASE LOCK: ON", 1.0f}}) {
        ASSERT_TRUE(rig.click("master.pitch.dialog.phase_lock"));
        EXPECT_EQ(rig.e().master_pitch_setting(kPhaseLock), stored);
        ASSERT_FALSE(rig.host_values.empty());
        EXPECT_EQ(rig.host_values.back().id, kParamMasterPitchPhaseLock);
        // This setting already runs from 0 to 1, so the host receives the stored number as it is.
        EXPECT_EQ(rig.host_values.back().normalised, double{stored});
        EXPECT_EQ(lock->label_fn(), label);
    }
}

TEST(MasterPitchDialog, DoneFadesTheDialogOut) {
    ToolRig rig({.live = false});
    ASSERT_NE(open_dialog(rig), nullptr);
    ASSERT_TRUE(rig.click("master.pitch.dialog.close"));
    EXPECT_NE(rig.e().dialog(), nullptr) << "not inside the press";
    // The click just asks for the close. The next tick starts the fade, and the tick after that,
    // 0.2 later, removes the dialog.
    rig.tick(0.01);
    EXPECT_TRUE(rig.dialog_closing());
    rig.tick(0.2);
    EXPECT_EQ(rig.e().dialog(), nullptr);
}

TEST(MasterPitchDialog, OpeningEndsThePopupAndLinkModeButKeepsARecording) {
    // Plain function pointers suffice because the lambdas capture nothing; what they need reaches
    // them through the editor.
    struct Case {
        char const* name;
        void (*before)(Editor&);
        bool (*after)(Editor&);
    };
    std::vector<Case> const cases = {
        {"a popup menu is destroyed at once",
         [](Editor& e) {
             MenuItem item;
             item.label = "ONE";
             e.open_menu({item}, "MENU", 100, 100);
         },
         [](Editor& e) { return e.popup() == nullptr; }},
        {"link mode ends", [](Editor& e) { e.toggle_linking(3); },
         [](Editor& e) { return e.linking() == -1; }},
        {"a macro recording goes on",
         [](Editor& e) {
             // Source 2 is entered in the order and marked as a macro first, so that recording
             // starts on a source that is one.
             Patch& patch = EditorTestAccess::patch(e);
             patch.mod_order.count = 3;
             patch.mod_order.items[2] = 2;
             patch.mod_is_macro[2] = 1;
             e.record_macro(2);
         },
         [](Editor& e) { return e.recording_macro() == 2; }},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh rig for each case, so no popup, link or recording carries over into the next.
        ToolRig rig;
        c.before(rig.e());
        // No tick or settle follows, so the checks below see what the call does by itself, before
        // any time has passed.
        rig.e().open_pitch_settings();
        EXPECT_EQ(rig.dialog_id(), kPitchSettingsDialogId);
        EXPECT_TRUE(c.after(rig.e()));
    }
}

} // namespace
} // namespace velmorant::ui
