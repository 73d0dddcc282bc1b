// The form sheets: sizes and placement (sign-in, report, an unknown kind, a low page), the busy
// and refused submit button, the switch that keeps the user name, the tag row that grows, the
// report reasons and targets, the masked password fields and the paragraph links.
#include "browser/ui/form_sheet.h"

#include "browser/ui/chip.h"
#include "browser/ui/fields.h"
#include "browser/ui/label.h"
#include "browser/ui/preset_browser.h"
#include "tests/browser/ui/ui_fixture.h"

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace velmorant;
using ui::Form;

// A page is built from the model as it is at that moment. The tests therefore change the model
// first and call page() again before they look at the sheet.
class FormSheets : public test::UiFixture {
protected:
    void SetUp() override {
        UiFixture::SetUp();
        make();
    }

    // The returned page owns its components. References taken from it through sheet(), chip() or
    // labels() end when p is assigned a new page, so they have to be fetched again after each
    // rebuild.
    std::unique_ptr<ui::PresetBrowser> page(int width = 1200, int height = 800) {
        return std::make_unique<ui::PresetBrowser>(editor, *model, ui::Size{width, height});
    }

    // Looks through the page's direct children by type, since the sheet is not searched by an id
    // here. Exactly one open or closing sheet is expected.
    static ui::FormSheet& sheet(ui::PresetBrowser& p) {
        ui::FormSheet* found = nullptr;
        for (const auto& c : p.children)
            if (auto* s = dynamic_cast<ui::FormSheet*>(c.get())) found = s;
        EXPECT_NE(found, nullptr);
        return *found;
    }

    // The id is the full one with its "browser." prefix. The cast gives null both for an id that
    // is absent and for a component that is not a chip, and the id is printed in either case.
    static ui::Chip& chip(ui::PresetBrowser& p, const std::string& id) {
        auto* found = dynamic_cast<ui::Chip*>(p.find(id));
        EXPECT_NE(found, nullptr) << id;
        return *found;
    }

    // Keeps the order of the sheet's children, which is what lets the tests take entry 0 as the
    // title and entry 1 as the first caption.
    static std::vector<const ui::Label*> labels(ui::FormSheet& s) {
        std::vector<const ui::Label*> out;
        for (const auto& c : s.children)
            if (auto* l = dynamic_cast<const ui::Label*>(c.get())) out.push_back(l);
        return out;
    }
};

TEST_F(FormSheets, SizesAndPlacement) {
    model->open_form(Form::sign_in, 0);
    auto p = page();
    ui::FormSheet& s = sheet(*p);
    EXPECT_EQ(test::box(s.rect), test::box(p->rect)) << "the sheet dims the whole page";
    // The card is centred in the page: (1200 - 440) / 2 = 380 and (800 - 290) / 2 = 255.
    EXPECT_EQ(test::box(s.card), test::box(ui::Rect{380, 255, 440, 290}));
    EXPECT_DOUBLE_EQ(s.opened_at, model->form_opened_at);
    const auto ls = labels(s);
    ASSERT_GE(ls.size(), 2u);
    EXPECT_EQ(ls[0]->text, "SIGN IN");
    // The content keeps 24 px from the card's sides, so it starts at 404 and is 440 - 48 = 392
    // wide.
    EXPECT_EQ(test::box(ls[0]->rect), test::box(ui::Rect{404, 277, 392, 28}));
    EXPECT_EQ(ls[1]->text, "USERNAME");
    EXPECT_EQ(ls[1]->rect.y, 255 + 66.0) << "the first caption 66 below the top";
    // Submit takes the right part of the row: it starts 200 px in and is 192 wide, which ends
    // exactly at the content's right edge.
    EXPECT_EQ(test::box(chip(*p, "browser.form.submit").rect),
              test::box(ui::Rect{404 + 200, 255 + 234, 192, 34}));
    EXPECT_EQ(p->find("browser.field.0")->rect.h, 34.0);
    EXPECT_FALSE(model->form_fields[0].masked);
    EXPECT_TRUE(model->form_fields[1].masked) << "a password cannot be copied";

    model->open_form(Form::report, 7);
    p = page();
    // (800 - 313) / 2 is 243.5, and the card is placed on the whole pixel below.
    EXPECT_EQ(test::box(sheet(*p).card), test::box(ui::Rect{380, 243, 440, 313}));
    EXPECT_EQ(p->find("browser.field.0")->rect.h, 76.0);

    // The value is written straight into the model because it is not a kind that open_form is
    // asked for elsewhere here. The page has to build a bare sheet for it instead of failing.
    model->form = static_cast<Form>(16);
    p = page();
    EXPECT_EQ(sheet(*p).card.h, 88.0);
    ASSERT_EQ(sheet(*p).children.size(), 1u) << "the title only";
    EXPECT_EQ(labels(sheet(*p))[0]->text, "");

    model->open_form(Form::sign_in, 0);
    p = page(300, 250);
    // Centring gives (300 - 440) / 2 = -70 across, which is kept, and (250 - 290) / 2 = -20 down,
    // which is raised to 0 so that the title stays on the page.
    EXPECT_EQ(test::box(sheet(*p).card), test::box(ui::Rect{-70, 0, 440, 290}))
        << "a low page puts the sheet at its top; a narrow one lets it overhang both sides";

    model->open_form(Form::share, 0);
    p = page();
    EXPECT_EQ(sheet(*p).card.w, 520.0);
}

TEST_F(FormSheets, BusyAndRefusedSubmit) {
    model->open_form(Form::sign_in, 0);
    // The busy flag is set before the page is built, because the button gets its label and its
    // action during the build.
    model->form_busy = true;
    auto p = page();
    ui::Chip& submit = chip(*p, "browser.form.submit");
    EXPECT_EQ(submit.label, "PLEASE WAIT...");
    // An empty action is how a button is switched off, so a second submit cannot start while the
    // first is running.
    EXPECT_FALSE(submit.action);
    ui::Chip& cancel = chip(*p, "browser.form.cancel");
    ASSERT_TRUE(cancel.action);
    // Cancel has to work while the form is busy. It empties form and keeps the kind in
    // closing_form, from which the next page can still build the sheet.
    cancel.action();
    EXPECT_EQ(model->form, Form::none);
    EXPECT_EQ(model->closing_form, Form::sign_in);
    p = page();
    EXPECT_NE(p->find("browser.form.cancel"), nullptr) << "the closing sheet is still built to fade out";

    // The host's answer is the message to show, and an empty string means the name is accepted.
    host.name_error = [](const std::string& name, bool) {
        return name == "Taken" ? std::string("A preset with that name already exists.") : std::string();
    };
    model->open_form(Form::duplicate, 0);
    // Starts from a fresh input so that the name is exactly "Taken", whatever open_form may have
    // put into the field.
    model->form_fields[0] = ui::TextInput{};
    model->form_fields[0].insert("Taken");
    p = page();
    bool shown = false;
    // All three properties are required together: the host's own message, in tone 2 and bold. The
    // same text in a plainer label would not count.
    for (const ui::Label* l : labels(sheet(*p)))
        shown = shown || (l->text == "A preset with that name already exists." && l->tone == 2 && l->bold);
    EXPECT_TRUE(shown);
    // A refused name also takes away the action, but the label stays as it is. Only the busy state
    // changes the wording.
    EXPECT_FALSE(chip(*p, "browser.form.submit").action);
    EXPECT_EQ(chip(*p, "browser.form.submit").label, "DUPLICATE");

    model->form_fields[0] = ui::TextInput{};
    model->form_fields[0].insert("Fresh");
    p = page();
    EXPECT_TRUE(chip(*p, "browser.form.submit").action);
}

TEST_F(FormSheets, TheSwitchKeepsTheUserName) {
    model->open_form(Form::sign_in, 0);
    model->form_fields[0].insert("ada_l");
    model->form_fields[1].insert("secret123");
    auto p = page();
    ui::Chip& to_create = chip(*p, "browser.form.switch");
    EXPECT_EQ(to_create.label, "CREATE AN ACCOUNT");
    // The action changes the model, not the page already built, so the new form's own chips are
    // read after another page().
    to_create.action();
    EXPECT_EQ(model->form, Form::create_account);
    EXPECT_EQ(model->form_fields[0].text, "ada_l");
    // The user name is carried over with the caret behind its five characters and nothing
    // selected, so typing goes on at the end. The password is not carried over.
    EXPECT_EQ(model->form_fields[0].caret, 5u);
    EXPECT_EQ(model->form_fields[0].anchor, 5u);
    EXPECT_FALSE(model->form_fields[0].all_selected);
    EXPECT_TRUE(model->form_fields[1].text.empty());
    p = page();
    EXPECT_EQ(chip(*p, "browser.form.switch").label, "I HAVE AN ACCOUNT");
    EXPECT_TRUE(model->form_fields[2].masked);
}

TEST_F(FormSheets, WrappingTagsGrowTheSheet) {
    model->open_form(Form::share, 0);
    auto p = page();
    const double tags_h = p->find("browser.field.2")->rect.h;
    // Measured from the card's top and not from the page's, because the centred card moves up when
    // it grows.
    const double step_y = p->find("browser.form.bpm_up1")->rect.y - sheet(*p).card.y;
    const double card_h = sheet(*p).card.h;
    EXPECT_EQ(tags_h, 34.0);

    // The blank at the end matters: it turns "wide" into a tag instead of pending text.
    model->form_fields[2].insert("ambient bass cinematic dark evolving glassy lead mellow pluck wide ");
    int rows = 0;
    ui::layout_tags(ui::split_tags(model->form_fields[2].text), {0, 0, 472, 34}, rows);
    // A check on the test's own data. 472 is the content width of the 520 px sheet, and with a
    // single row the growth checked below would prove nothing.
    ASSERT_EQ(rows, 2) << "the fixture's tags should fill two rows";
    p = page();
    // A second row of chips adds 28 px to the field. Everything below it moves down by 28 and the
    // card grows by the same amount.
    EXPECT_EQ(p->find("browser.field.2")->rect.h, 62.0);
    EXPECT_EQ(p->find("browser.form.bpm_up1")->rect.y - sheet(*p).card.y, step_y + 28.0);
    EXPECT_EQ(sheet(*p).card.h, card_h + 28.0);

    // The step buttons sit flush with the row's right edge, 4 px apart.
    const ui::Rect up10 = p->find("browser.form.bpm_up10")->rect;
    EXPECT_EQ(up10.x + up10.w, sheet(*p).card.x + 520 - 24);
    EXPECT_EQ(p->find("browser.form.bpm_up1")->rect.x + 44, up10.x);
    bool dim = false;
    for (const ui::Label* l : labels(sheet(*p)))
        dim = dim || (l->text == "No tempo set (the preview plays at 150 BPM)" && l->tone == 1);
    EXPECT_TRUE(dim) << "a patch without tempo";
}

TEST_F(FormSheets, ReportReasonsAndTargets) {
    model->open_form(Form::report, 7);
    model->form_fields[0].insert("whatever was typed");
    auto p = page();
    ui::Chip& offensive = chip(*p, "browser.form.reason1");
    EXPECT_EQ(offensive.label, "Offensive");
    // The four reasons share 392 px with three gaps of 8: 368 / 4 = 92.
    EXPECT_EQ(offensive.rect.w, std::floor((392.0 - 24) / 4));
    offensive.action();
    // Choosing a reason replaces what was typed and leaves the caret behind the blank, at 9 + 2 =
    // 11. The field also takes the focus, so the details can follow at once.
    EXPECT_EQ(model->form_fields[0].text, "Offensive: ");
    EXPECT_EQ(model->form_fields[0].caret, 11u);
    EXPECT_EQ(model->focus, "field.0");

    EXPECT_TRUE(chip(*p, "browser.form.target.preset").on);
    // The count before the press is compared afterwards because the switch of target has to be
    // announced as a change of the model, not just stored.
    const int before = model->changes;
    chip(*p, "browser.form.target.creator").action();
    EXPECT_TRUE(model->report_creator);
    EXPECT_GT(model->changes, before);
    p = page();
    EXPECT_TRUE(chip(*p, "browser.form.target.creator").on);
    EXPECT_FALSE(chip(*p, "browser.form.target.preset").on);
}

TEST_F(FormSheets, ParagraphLinesOpenTheirLinks) {
    model->open_form(Form::sign_in, 0);
    model->form_message = "Read https://velmorant.invalid/terms first.";
    auto p = page();
    const ui::Label* line = nullptr;
    for (const ui::Label* l : labels(sheet(*p)))
        if (l->text.find("https://") != std::string::npos) line = l;
    ASSERT_NE(line, nullptr);
    ASSERT_TRUE(line->link);
    line->link("https://velmorant.invalid/terms");
    EXPECT_EQ(host.urls, (std::vector<std::string>{"https://velmorant.invalid/terms"}));
    // The message adds 19 + 10 px to the 290 of the plain sign-in sheet. The centred top is then
    // (800 - 319) / 2 = 240.5, placed at 240.
    EXPECT_EQ(test::box(sheet(*p).card), test::box(ui::Rect{380, 240, 440, 290 + 19 + 10}))
        << "the message line stands before the first field";
}

} // namespace
