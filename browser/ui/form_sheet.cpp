// The form sheets: for each form kind the title, texts, fields, choice rows and the CANCEL / submit
// row, laid out in bands from 66 px below the sheet's top, and how the sheet is drawn.
#include "browser/ui/form_sheet.h"

#include "browser/ui/browser_text.h"
#include "browser/ui/fields.h"
#include "browser/ui/label.h"
#include "browser/ui/preset_browser.h"
#include "render/color_alpha.h"
#include "widgets/painter.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

namespace velmorant::ui {

namespace {

// The title label takes 22 to 50 px below the card's top, so the first band starts 16 px under it.
// A taller title needs a larger value here, or the rows run into it.
constexpr double kFirstRow = 66.0;
constexpr double kBottomSpace = 22.0;
// Left and right margin of everything on the card: a 440 px sheet leaves 392 px for its rows, a
// 520 px one 472 px.
constexpr double kInset = 24.0;
constexpr double kChoiceGap = 8.0;
// Here it only goes into the text of the tempo row, so it has to agree with the tempo that
// play_share_preview() falls back to.
constexpr int kPreviewBpm = 150; // what the share preview plays at without a tempo

// Puts `text` into a form field as if typed: nothing selected, caret and anchor at its end.
void set_field(TextInput& input, std::string text) {
    input.text = std::move(text);
    input.all_selected = false;
    // Measured after the move, so both offsets are the byte length of the new text. A caret kept
    // from a longer text would lie past the end.
    input.caret = input.anchor = input.text.size();
}

} // namespace

FormSheet::~FormSheet() = default;

// Painted back to front: the glow reaches 7 px past the card on each side and has to come before
// the card, which is drawn over its middle. The outline and the bar come last, on top of the
// card's fill.
void FormSheet::paint(const Painter& p) {
    Renderer& renderer = p.renderer;
    const Theme& theme = p.theme;
    renderer.fill(rect, 20.0, Color{0.0, 0.0, 0.0, 0.66});
    renderer.fill({card.x - 7.0, card.y - 7.0, card.w + 14.0, card.h + 14.0}, 22.0,
                  with_alpha(theme.primary, 0.1));
    renderer.fill(card, 16.0, mix(theme.panel, theme.text, 0.05));
    renderer.stroke(card, 16.0, with_alpha(theme.text, 0.18), 1.0);
    renderer.gradient({card.x + kInset, card.y, 72.0, 3.0}, 1.5, theme.primary, theme.secondary);
}

// Works in two passes, because the card is centred and its height is known only once all bands
// are. The switch appends rows holding heights and callbacks; the end of the method sums them,
// places the card and runs the callbacks from top to bottom. The callbacks run before this method
// returns and may hold a reference to the sheet. The buttons' actions run later, so they capture
// the model pointer and copies, and no locals by reference.
void PresetBrowser::build_form() {
    struct Choice {
        const char* id;
        std::string label;
        std::function<void()> action;
        Look look;
    };

    BrowserModel* const m = &model;
    // While the sheet closes, `form` is already none and `closing_form` says what was open, so the
    // sheet keeps its rows until it is gone.
    const Form kind = model.form != Form::none ? model.form : model.closing_form;
    FormSheet& sheet = add<FormSheet>();
    sheet.rect = rect;
    // Both times come from the model, so a sheet rebuilt halfway through opening or closing gets
    // the same times as the one it replaces.
    sheet.opened_at = model.form_opened_at;
    sheet.closing_at = model.form_closed_at;

    // These are the three forms that call add_preset_fields(); the wider card gives their tag
    // chips and, when sharing, the tempo buttons more room.
    const bool wide = kind == Form::share || kind == Form::edit || kind == Form::share_copy;
    const double width = wide ? 520.0 : 440.0;
    const double inner = width - 2.0 * kInset;
    std::vector<FormRow> rows;
    std::string title;

    // Adds one band per wrapped line, with no space between them, and puts `gap` below the last
    // one only. Two lines at size 11 with a gap of 10 take 19 + 19 + 10 = 48 px. Errors are passed
    // with tone 2, explanations with tone 1.
    auto add_paragraph = [&](const std::string& text, double size, bool bold, int tone, double gap) {
        // Wrapped at `inner`, the same width the bands get when they are built, so the line count
        // measured here holds for the finished sheet.
        const std::vector<std::string> lines = wrap_text(text, inner, size);
        for (const std::string& line : lines) {
            rows.push_back(
                FormRow{size + 8.0, 0.0, [&sheet, m, line, size, bold, tone](Rect r) {
                            Label& label = sheet.add<Label>(line, size, bold, tone, std::uint8_t{0});
                            label.rect = r;
                            label.link = [m](const std::string& url) { m->host.browser_open_url(url); };
                        }});
        }
        // If the wrapping yields no lines, the last row belongs to whatever was added before, and
        // its gap must stay as it is.
        if (!rows.empty() && !lines.empty()) rows.back().gap = gap;
    };
    auto add_caption = [&](const std::string& caption) {
        rows.push_back(FormRow{16.0, 3.0, [&sheet, caption](Rect r) {
                                   sheet.add<Label>(caption, 9.5, true, 1, std::uint8_t{0}).rect = r;
                               }});
    };
    // `index` picks both the model's form field and the focus key, so focus_on("field.0") reaches
    // the widget that edits form_fields[0]. Two fields of one form must not share an index.
    auto add_field = [&](int index, const std::string& caption, const std::string& placeholder, bool password,
                         bool multiline) {
        add_caption(caption);
        rows.push_back(FormRow{
            multiline ? 76.0 : 34.0, 10.0, [&sheet, m, index, placeholder, password, multiline](Rect r) {
                TextInput& input = m->form_fields[index];
                // Written on each build, in both directions, because the forms share the same
                // inputs: field 1 is the password when signing in but the description when
                // sharing.
                input.masked = password;
                TextField& field = sheet.add<TextField>(*m, input, "field." + std::to_string(index),
                                                        placeholder, password, multiline);
                field.rect = r;
            }});
    };
    // The band's height depends on how the chips wrap, so the tags are laid out here once just for
    // the row count: two rows give 2 × 28 + 6 = 62 px. The width has to be the one the TagField
    // gets later, or the count would not match what is painted. The field is fixed to index 2,
    // which is also the TagField's focus key.
    auto add_tags = [&](const std::string& caption) {
        add_caption(caption);
        int lines = 1;
        layout_tags(split_tags(model.form_fields[2].text), Rect{0.0, 0.0, inner, 34.0}, lines);
        rows.push_back(FormRow{lines * 28.0 + 6.0, 10.0,
                               [&sheet, m](Rect r) { sheet.add<TagField>(*m, m->form_fields[2]).rect = r; }});
    };
    // Places the choices side by side at equal widths, rounded down to whole pixels: two in 392 px
    // get (392 - 8) / 2 = 192 px each, and a single one gets the full width.
    auto add_choices = [&](std::vector<Choice> choices, double gap) {
        rows.push_back(FormRow{34.0, gap, [&sheet, choices = std::move(choices)](Rect r) {
                                   const double n = static_cast<double>(choices.size());
                                   const double b = std::floor((r.w - kChoiceGap * (n - 1.0)) / n);
                                   double x = r.x;
                                   for (const Choice& choice : choices) {
                                       Chip& chip = sheet.add<Chip>(choice.label, choice.action, choice.look,
                                                                    "", false);
                                       // The id comes from the choice and not from its caption, so
                                       // the submit button keeps "browser.form.submit" while it
                                       // reads PLEASE WAIT...
                                       chip.id = std::string("browser.form.") + choice.id;
                                       chip.rect = {x, r.y, b, r.h};
                                       x += b + kChoiceGap;
                                   }
                               }});
    };
    // Ends a form, so it has to be the last call of a case: first the model's error, then a
    // problem with the typed name, then the buttons right below them.
    auto add_submit = [&](const std::string& label, Look look) {
        if (!model.form_error.empty()) add_paragraph(model.form_error, 11.0, true, 2, 8.0);
        const std::string name_error = model.local_name_error();
        if (!name_error.empty()) add_paragraph(name_error, 11.0, true, 2, 8.0);
        // Stays empty while a request is under way or the name is not acceptable, so the button is
        // still drawn but has no action that could submit twice. CANCEL keeps its action in both
        // cases.
        std::function<void()> submit;
        if (!model.form_busy && name_error.empty()) submit = [m] { m->submit(); };
        add_choices({Choice{"cancel", "CANCEL", [m] { m->close_form(); }, Look::outline},
                     Choice{"submit", model.form_busy ? "PLEASE WAIT..." : label, std::move(submit), look}},
                    0.0);
    };
    auto add_message = [&] {
        if (!model.form_message.empty()) add_paragraph(model.form_message, 11.0, false, 1, 10.0);
    };
    // Keeps the typed user name across the switch between signing in and creating an account; the
    // new form starts with every field wiped.
    auto add_switch = [&](const char* caption, Form other) {
        add_choices({Choice{"switch", caption,
                            [m, other] {
                                // Copied out before open_form() wipes the fields and put back
                                // after it; in the other order an empty name would be carried
                                // over. Passwords are not kept.
                                std::string name = m->form_fields[0].text;
                                m->open_form(other, 0);
                                set_field(m->form_fields[0], std::move(name));
                            },
                            Look::quiet}},
                    8.0);
    };
    // Title, description and tags must keep the indexes 0, 1 and 2 in all forms that use them,
    // since the widgets reach the model's inputs by index alone.
    auto add_preset_fields = [&] {
        add_field(0, "TITLE", "Name your preset", false, false);
        add_field(1, "DESCRIPTION", "What is it good for? (optional)", false, true);
        add_tags("TAGS");
    };

    // The order of the calls in a case is the order on the card, from top to bottom. Nothing is
    // placed yet.
    switch (kind) {
    case Form::sign_in:
        title = "SIGN IN";
        add_message();
        add_field(0, "USERNAME", "Your username", false, false);
        add_field(1, "PASSWORD", "Your password", true, false);
        add_switch("CREATE AN ACCOUNT", Form::create_account);
        add_submit("SIGN IN", Look::primary);
        break;
    case Form::create_account:
        title = "CREATE ACCOUNT";
        add_message();
        add_field(0, "USERNAME", "3-32 letters, numbers or _", false, false);
        add_field(1, "PASSWORD", "At least 8 characters", true, false);
        add_field(2, "REPEAT PASSWORD", "The same again", true, false);
        add_paragraph("No email needed. There is no password recovery, so keep your password somewhere safe.",
                      10.5, false, 1, 10.0);
        add_switch("I HAVE AN ACCOUNT", Form::sign_in);
        add_submit("CREATE ACCOUNT", Look::primary);
        break;
    case Form::account:
        title = "ACCOUNT";
        add_paragraph("Signed in as " + model.community.user, 12.0, true, 0, 12.0);
        add_choices({Choice{"mine", "MY PRESETS",
                            [m] {
                                m->close_form();
                                m->show_feed(community::Feed::my_presets);
                            },
                            Look::primary},
                     Choice{"favorites", "FAVORITES",
                            [m] {
                                m->close_form();
                                m->show_feed(community::Feed::favorites);
                            },
                            Look::outline}},
                    8.0);
        add_choices({Choice{"password", "CHANGE PASSWORD", [m] { m->open_form(Form::change_password, 0); },
                            Look::outline}},
                    8.0);
        add_choices({Choice{"signout", "SIGN OUT",
                            [m] {
                                m->community.sign_out();
                                m->close_form();
                                m->toast("Signed out.");
                            },
                            Look::outline},
                     Choice{"delete", "DELETE ACCOUNT", [m] { m->open_form(Form::delete_account, 0); },
                            Look::accent}},
                    12.0);
        // There is nothing to submit here, so the row is added without add_submit(), and
        // form_error is not shown on this form.
        add_choices({Choice{"cancel", "CLOSE", [m] { m->close_form(); }, Look::quiet}}, 0.0);
        break;
    case Form::change_password:
        title = "CHANGE PASSWORD";
        add_field(0, "CURRENT PASSWORD", "Your password now", true, false);
        add_field(1, "NEW PASSWORD", "At least 8 characters", true, false);
        add_field(2, "REPEAT NEW PASSWORD", "The same again", true, false);
        add_submit("CHANGE PASSWORD", Look::primary);
        break;
    case Form::delete_account:
        title = "DELETE ACCOUNT";
        add_paragraph(
            "This removes your shared presets, likes and favorites and cannot be undone. Presets saved on "
            "this computer stay.",
            11.0, false, 1, 12.0);
        add_field(0, "PASSWORD", "Your password", true, false);
        add_submit("DELETE FOR GOOD", Look::accent);
        break;
    case Form::share: {
        title = "SHARE PRESET";
        add_preset_fields();
        const Patch& patch = model.host.browser_patch();
        // A negative note means that none is set. The band is then left out and the card gets
        // shorter; note 0 is a real note and is shown.
        if (patch.ideal_note >= 0) {
            const std::string text =
                "Ideal note: " + browser_note_label(patch.ideal_note) + "  (the preview plays it)";
            rows.push_back(FormRow{32.0, 10.0, [&sheet, text](Rect r) {
                                       sheet.add<Label>(text, 11.0, true, 0, std::uint8_t{0}).rect = r;
                                   }});
        }
        const int bpm = patch.bpm;
        rows.push_back(FormRow{
            32.0, 10.0, [&sheet, m, bpm](Rect r) {
                // Anything below 1 counts as no tempo: 0 gives the "No tempo set" text in tone 1,
                // while 128 gives "Recommended tempo: 128 BPM" in tone 0.
                const std::string text =
                    bpm < 1 ? "No tempo set (the preview plays at " + std::to_string(kPreviewBpm) + " BPM)"
                            : "Recommended tempo: " + std::to_string(bpm) + " BPM  (the preview plays at it)";
                // The text gives up 180 px on the right: 172 for the four buttons and 8 as the
                // space before them.
                sheet.add<Label>(text, 11.0, true, bpm < 1 ? 1 : 0, std::uint8_t{0}).rect = {
                    r.x, r.y, r.w - 180.0, r.h};
                struct Step {
                    const char* caption;
                    const char* id;
                    int delta;
                };
                constexpr Step steps[] = {{"-10", "bpm_down10", -10},
                                          {"-1", "bpm_down1", -1},
                                          {"+1", "bpm_up1", 1},
                                          {"+10", "bpm_up10", 10}};
                for (int i = 0; i < 4; ++i) {
                    // Copied for the action, which runs on a later press, when the local `steps`
                    // no longer exists.
                    const int delta = steps[i].delta;
                    Chip& chip = sheet.add<Chip>(
                        steps[i].caption, [m, delta] { m->step_bpm(delta); }, Look::outline, "", false);
                    chip.id = std::string("browser.form.") + steps[i].id;
                    // Buttons 40 px wide at a pitch of 44 take 3 × 44 + 40 = 172 px, so the last
                    // one ends at the band's right edge. In a 472 px band they start at 300, 344,
                    // 388 and 432.
                    chip.rect = {r.x + r.w - 172.0 + i * 44.0, r.y, 40.0, r.h};
                }
            }});
        add_choices({Choice{"preview", "PLAY PREVIEW", [m] { m->play_share_preview(); }, Look::outline}},
                    8.0);
        // The problem takes the place of the general notice, so one of the two is shown, never
        // both.
        const std::string problem = model.share_problem();
        if (!problem.empty())
            add_paragraph(problem, 11.0, true, 2, 10.0);
        else
            add_paragraph("Anyone can download what you share. Share only your own work.", 10.5, false, 1,
                          10.0);
        add_submit("PUBLISH", Look::primary);
        break;
    }
    case Form::edit:
        title = "EDIT PRESET";
        add_preset_fields();
        add_submit("SAVE CHANGES", Look::primary);
        break;
    case Form::report:
        title = "REPORT";
        rows.push_back(
            FormRow{30.0, 10.0, [&sheet, m](Rect r) {
                        constexpr const char* reasons[] = {"Spam", "Offensive", "Stolen", "Broken"};
                        // The 24 px are the three gaps of 8 between four buttons: in 392 px each
                        // button is (392 - 24) / 4 = 92 px wide.
                        const double b = std::floor((r.w - 24.0) / 4.0);
                        for (int i = 0; i < 4; ++i) {
                            const std::string reason = reasons[i];
                            Chip& chip = sheet.add<Chip>(
                                reason,
                                [m, reason] {
                                    // Replaces whatever was typed with, for example, "Spam: " and
                                    // leaves the caret behind it; taking the focus next lets the
                                    // user go on typing the details at once.
                                    set_field(m->form_fields[0], reason + ": ");
                                    m->focus_on("field.0");
                                },
                                Look::outline, "", false);
                            chip.id = "browser.form.reason" + std::to_string(i);
                            chip.rect = {r.x + i * (b + 8.0), r.y, b, r.h};
                        }
                    }});
        add_field(0, "WHAT IS WRONG?", "Tell the moderators", false, true);
        rows.push_back(FormRow{34.0, 12.0, [&sheet, m](Rect r) {
                                   const double b = std::floor((r.w - 8.0) / 2.0);
                                   Chip& preset = sheet.add<Chip>(
                                       "THIS PRESET",
                                       [m] {
                                           m->report_creator = false;
                                           // The flag is written directly and not through a method
                                           // of the model, so the change has to be counted here
                                           // for the page to follow it. The two chips read the
                                           // same flag, so exactly one of them is shown as chosen.
                                           ++m->changes;
                                       },
                                       Look::outline, "", !m->report_creator);
                                   preset.id = "browser.form.target.preset";
                                   preset.rect = {r.x, r.y, b, r.h};
                                   Chip& creator = sheet.add<Chip>(
                                       "THE CREATOR",
                                       [m] {
                                           m->report_creator = true;
                                           ++m->changes;
                                       },
                                       Look::outline, "", m->report_creator);
                                   creator.id = "browser.form.target.creator";
                                   creator.rect = {r.x + b + 8.0, r.y, b, r.h};
                               }});
        add_submit("SEND REPORT", Look::primary);
        break;
    case Form::save_online:
        title = "SAVE TO LIBRARY";
        add_paragraph(
            "Kept in your private library, 100 presets at most. Nobody else can see it. Share it later "
            "from there.",
            11.0, false, 1, 10.0);
        add_field(0, "TITLE", "Name your preset", false, false);
        add_field(1, "FOLDER", "Optional, e.g. Basses", false, false);
        add_submit("SAVE", Look::primary);
        break;
    case Form::move_to_folder:
        title = "MOVE TO FOLDER";
        add_field(0, "FOLDER", "A folder name, or empty for none", false, false);
        add_submit("MOVE", Look::primary);
        break;
    case Form::share_copy:
        title = "SHARE A COPY";
        add_preset_fields();
        add_submit("PUBLISH", Look::primary);
        break;
    case Form::new_folder:
        title = "NEW FOLDER";
        add_field(0, "NAME", "e.g. Basses", false, false);
        add_submit("MAKE FOLDER", Look::primary);
        break;
    case Form::duplicate:
        title = "DUPLICATE PRESET";
        add_paragraph("A copy will be saved on this computer.", 11.0, false, 1, 10.0);
        add_field(0, "NAME", "Preset name", false, false);
        add_submit("DUPLICATE", Look::primary);
        break;
    case Form::rename:
        title = "RENAME PRESET";
        add_paragraph("Rename this local preset.", 11.0, false, 1, 10.0);
        add_field(0, "NAME", "Preset name", false, false);
        add_submit("RENAME", Look::primary);
        break;
    case Form::new_local_folder:
        title = "NEW USER FOLDER";
        add_field(0, "NAME", "Folder name", false, false);
        add_submit("MAKE FOLDER", Look::primary);
        break;
    // Reached when neither `form` nor `closing_form` names a form handled above; the card then has
    // no title or rows and is 66 + 22 = 88 px high.
    default:
        break;
    }

    double height = kFirstRow + kBottomSpace;
    // The gap below the last row counts too, which is why the button rows at the end pass 0. For
    // MOVE TO FOLDER without an error: caption 19, field 44 and buttons 34 make 97, plus 88 is 185
    // px.
    for (const FormRow& row : rows) height += row.height + row.gap;
    const double x = std::floor(rect.x + (rect.w - width) / 2.0);
    // A sheet taller than the page starts at the page's top and runs over the bottom, so its title
    // stays in view: 700 px on a 600 px page gives an offset of 0, not -50. Rounding down keeps
    // the card on whole pixels if the page is.
    const double y = std::floor(rect.y + std::max(0.0, (rect.h - height) / 2.0));
    sheet.card = {x, y, width, height};

    sheet.add<Label>(title, 17.0, true, 0, std::uint8_t{0}).rect = {x + kInset, y + 22.0, inner, 28.0};
    double cursor = y + kFirstRow;
    // Advances by the same heights and gaps that were summed above, so the rows end kBottomSpace
    // above the card's lower edge. Each row must have its `build` set, as calling an empty
    // std::function throws.
    for (const FormRow& row : rows) {
        row.build({x + kInset, cursor, inner, row.height});
        cursor += row.height + row.gap;
    }
}

} // namespace velmorant::ui
