// Opening and closing the browser's form sheets, their field limits and pre-filled values, the
// operations that open them (with the gate that asks for an account first), the wipe of typed
// text, and the toast line.
#include <algorithm>
#include <array>
#include <utility>

#include "browser/model/browser_model.h"

namespace velmorant::ui {
namespace {

// `fields` counts the inputs a form uses, from the first on. `max` holds the limit that
// open_form() copies into each of the three inputs, used or not.
struct FormShape {
    int fields;
    std::array<std::size_t, 3> max;
};

// By form number; forms past the table keep the defaults and have no fields.
constexpr std::array<FormShape, 16> kShapes{{
    {0, {200, 200, 200}}, // none
    {2, {32, 128, 128}},  // sign_in
    {3, {32, 128, 128}},  // create_account
    {0, {200, 200, 200}}, // account
    {3, {128, 128, 128}}, // change_password
    {1, {128, 128, 128}}, // delete_account
    {3, {60, 500, 130}},  // share
    {3, {60, 500, 130}},  // edit
    {1, {500, 200, 200}}, // report
    {2, {60, 40, 200}},   // save_online
    {1, {40, 200, 200}},  // move_to_folder
    {3, {60, 500, 130}},  // share_copy
    {1, {40, 200, 200}},  // new_folder
    {1, {100, 200, 200}}, // duplicate
    {1, {100, 200, 200}}, // rename
    {1, {100, 200, 200}}, // new_local_folder
}};

// Caret and anchor both go to the end, so nothing is selected and typing continues after the
// pre-filled text.
void fill(TextInput& field, std::string const& text) {
    field.text = text;
    field.caret = field.anchor = field.text.size();
    field.all_selected = false;
}

// {"bass", "warm"} becomes "bass, warm", built only from separators that the tag field's own input
// filter accepts.
std::string joined(std::vector<std::string> const& tags) {
    std::string out;
    for (std::string const& t : tags) {
        if (!out.empty()) out += ", ";
        out += t;
    }
    return out;
}

} // namespace

// Zero makes open_form() leave the focus empty and form_key() ignore Tab.
int BrowserModel::fields() const {
    auto const n = static_cast<std::size_t>(form);
    return n < kShapes.size() ? kShapes[n].fields : 0;
}

// Resets everything the previous form left before pre-filling. It does not touch `after_sign_in`,
// so callers must clear or set that themselves.
void BrowserModel::open_form(Form which, long long item) {
    ++form_generation;
    form = which;
    form_item = item;
    form_closed_at = -1.0;
    closing_form = Form::none;
    form_opened_at = now;
    form_error.clear();
    form_message.clear();
    form_busy = false;
    report_creator = false;
    clear_form_fields(); // what the previous form held is wiped, not just freed
    for (TextInput& field : form_fields) field = TextInput{};
    // The limits are set only now, because assigning a fresh TextInput above would have discarded
    // them.
    auto const n = static_cast<std::size_t>(which);
    if (n < kShapes.size())
        for (std::size_t i = 0; i < 3; ++i) form_fields[i].max = kShapes[n].max[i];

    // The patch name may be null, and building a std::string from a null pointer is undefined.
    std::string const name = host.browser_patch().name != nullptr ? host.browser_patch().name : "";
    // Null for item 0 or a card no longer held; the forms that need a card then open with empty
    // fields.
    community::Card const* const card = community.find(item);
    switch (which) {
    case Form::share:
        fill(form_fields[0], name);
        break;
    case Form::edit:
    case Form::share_copy:
        if (card != nullptr) {
            fill(form_fields[0], card->title);
            fill(form_fields[1], card->description);
            fill(form_fields[2], joined(card->tags));
        }
        break;
    case Form::save_online:
        fill(form_fields[0], name);
        // "/" is a view, not a folder name, so the folder field stays empty there.
        if (library_folder != "/") fill(form_fields[1], library_folder);
        break;
    case Form::move_to_folder:
        if (card != nullptr) fill(form_fields[0], card->folder);
        break;
    case Form::duplicate:
        fill(form_fields[0], name + " copy");
        break;
    case Form::rename:
        fill(form_fields[0], name);
        break;
    default:
        break;
    }
    // form_key() reads the field index back from this "field.N" text.
    focus = fields() > 0 ? "field.0" : "";
    ++changes;
}

// Does nothing when no form is open, so callers need not check. `closing_form` remembers the
// sheet, and key() swallows input while it is set.
void BrowserModel::close_form() {
    if (form == Form::none) return;
    closing_form = form;
    ++form_generation;
    form = Form::none;
    form_busy = false;
    form_closed_at = now;
    // Closing gives up the operation that waits for an account; code that wants to run it must
    // take it out first.
    after_sign_in = nullptr;
    focus.clear();
    ++changes;
}

// Keeps each field's `max`; only text, caret and selection are reset.
void BrowserModel::clear_form_fields() {
    for (TextInput& field : form_fields) {
        wipe(field.text);
        field.all_selected = false;
        field.caret = field.anchor = 0;
    }
}

void BrowserModel::toast(std::string const& text) {
    toast_text = text;
    toast_until = now + kToastSeconds;
    ++changes;
}

// An error wins over the success text. With both empty nothing is shown, which is how like()
// toggles silently.
void BrowserModel::done(std::string const& error, std::string const& success) {
    if (!error.empty()) {
        toast(error);
    } else if (!success.empty()) {
        toast(success);
    }
}

// ---- what opens forms ----

void BrowserModel::account() {
    // Otherwise an action left by an earlier need_account() would stay attached to this plain
    // sign-in.
    after_sign_in = nullptr;
    open_form(account_session() ? Form::account : Form::sign_in, 0);
}

// True means the sign-in form has taken over and the caller must stop; `action` is kept for later.
// False means the caller goes on itself.
bool BrowserModel::need_account(std::function<void()> action) {
    if (account_session()) return false;
    open_form(Form::sign_in, 0);
    after_sign_in = std::move(action);
    // Must follow open_form(), which clears the message.
    form_message = "Sign in or create an account to continue. No email needed.";
    return true;
}

void BrowserModel::new_folder() {
    open_form(Form::new_folder, 0);
}

void BrowserModel::new_local_folder() {
    if (in_user_presets()) open_form(Form::new_local_folder, 0);
}

void BrowserModel::move_to_folder(long long id) {
    open_form(Form::move_to_folder, id);
}

void BrowserModel::share_copy(long long id) {
    open_form(Form::share_copy, id);
}

// One lambda serves both paths. It holds `id` by value because it may run long after this call has
// returned.
void BrowserModel::report(long long id) {
    auto const open = [this, id] { open_form(Form::report, id); };
    if (!need_account(open)) open();
}

// The stored action calls this method again, so the account is checked once more before the form
// opens.
void BrowserModel::save_online() {
    if (!need_account([this] { save_online(); })) open_form(Form::save_online, 0);
}

} // namespace velmorant::ui
