// Submitting the open form: each form's checks in order (the first failure goes to the form's
// error line), its operation, and the success action applied when the answer arrives, only while
// the form it was sent for is still the open one. The field operations of the key handling (the
// tags field's Backspace, copying out) live here too.
#include <cstring>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "browser/model/browser_model.h"
#include "browser/model/form_tags.h"
#include "browser/preset_names.h"
#include "io/stable_name.h"

namespace velmorant::ui {
namespace {

constexpr std::size_t kUserNameMinBytes = 3;
constexpr std::size_t kUserNameMaxBytes = 32;
constexpr std::size_t kPasswordMinBytes = 8;
// Counted in code points, unlike the byte limits above: three accented letters are enough, though
// they take six bytes.
constexpr std::size_t kReasonMinCodePoints = 3;
constexpr std::size_t kFolderStemMaxBytes = 240;

constexpr const char* kTitleMessage = "Give the preset a title.";
constexpr const char* kPasswordMessage = "Passwords are at least 8 characters.";
constexpr const char* kFolderSlashMessage = "Folder names cannot contain a slash.";

// Only the space character counts as blank. Empty text is blank too, since the search then finds
// nothing.
bool blank(std::string const& text) {
    return text.find_first_not_of(' ') == std::string::npos;
}

// Inner spaces stay: for "  My bass " first is 2 and the last non-space is at 8, so 7 bytes, "My
// bass", are taken.
std::string trim_spaces(std::string const& text) {
    std::size_t const first = text.find_first_not_of(' ');
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

bool has_slash(std::string const& text) {
    return text.find('/') != std::string::npos;
}

// ASCII letters, digits and "_" only: what the C locale's isalnum accepts, whatever locale the
// host set, so a name with a non-ASCII letter is refused everywhere alike.
bool valid_user_name(std::string const& name) {
    // Bytes and characters are the same count for each name that passes, since the loop below
    // admits ASCII only.
    if (name.size() < kUserNameMinBytes || name.size() > kUserNameMaxBytes) return false;
    for (char const c : name)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_'))
            return false;
    return true;
}

// The three fields as submit found them; the copies of typed passwords are wiped, not just freed.
struct FieldCopies {
    explicit FieldCopies(TextInput const (&fields)[3])
        : text{fields[0].text, fields[1].text, fields[2].text} {}
    // Runs on each way out of submit, failed checks included. Strings handed on to other calls are
    // outside its reach.
    ~FieldCopies() {
        for (std::string& t : text) wipe(t);
    }
    FieldCopies(FieldCopies const&) = delete;
    FieldCopies& operator=(FieldCopies const&) = delete;
    std::string text[3];
};

} // namespace

// Wraps a success action into the callback given to the service. An empty message means success;
// other text is shown in the form, which stays open for another try. The callback holds this, so
// the model must outlive the request.
community::MessageCallback BrowserModel::form_answer(int generation, std::function<void()> success) {
    return [this, generation, success = std::move(success)](std::string const& message) {
        // Leaving before anything is touched keeps a late answer from clearing the busy flag or
        // setting the error line of a newer form.
        if (form_generation != generation) return; // the form was closed or replaced meanwhile
        form_busy = false;
        ++changes;
        if (!message.empty()) {
            form_error = message;
            return;
        }
        // Runs last, with form_busy already cleared, so an action may close this form and open
        // another.
        if (success) success();
    };
}

// Each case runs its checks, calls send, then starts its operation with a callback from
// form_answer; the local forms finish within the call instead. A busy form ignores further
// submits, so one form has at most one request under way.
void BrowserModel::submit() {
    if (form_busy || form == Form::none) return;
    FieldCopies const copies(form_fields);
    // These refer into copies and end with it when submit returns, so callbacks that need a typed
    // value capture their own string.
    std::string const& f0 = copies.text[0];
    std::string const& f1 = copies.text[1];
    std::string const& f2 = copies.text[2];
    int const generation = form_generation;
    auto const fail = [this](std::string const& message) {
        form_error = message;
        ++changes;
    };
    // Called before the request is started: if an answer came during the call, form_answer would
    // clear form_busy, and setting it afterwards would leave the form stuck as busy.
    auto const send = [this] {
        form_busy = true;
        form_error.clear();
        ++changes;
    };
    // The patch as the service stores it: named after the typed title. A sampler that is off keeps
    // the name of its last sample file, a path on this computer that the upload must not carry.
    auto const upload = [this](std::string const& title) {
        // The changes go to a copy, so the editor's own patch keeps its name and its sample path.
        Patch copy = host.browser_patch();
        copy.name = fxp::detail::stable_name(title);
        for (Oscillator& osc : copy.oscillators)
            if (osc.kind == OscKind::Sampler && osc.on == 0) std::memset(osc.sample, 0, sizeof osc.sample);
        return fxp::encode(copy, host.browser_base());
    };

    switch (form) {
    case Form::sign_in:
    case Form::create_account: {
        bool const create = form == Form::create_account;
        if (!valid_user_name(f0)) return fail("Usernames are 3 to 32 letters, numbers or underscores.");
        if (f1.size() < kPasswordMinBytes) return fail(kPasswordMessage);
        // The repeated password is compared only when an account is made; signing in ignores the
        // third field.
        if (create && f1 != f2) return fail("The passwords do not match.");
        send();
        community.sign_in(f0, f1, create, form_answer(generation, [this, create] {
                              // The waiting action is taken out and the member set to null first,
                              // since a moved-from std::function has no specified content and the
                              // action may set a new one.
                              std::function<void()> const action = std::move(after_sign_in);
                              after_sign_in = nullptr;
                              close_form();
                              toast((create ? "Welcome, " : "Signed in as ") + community.user + ".");
                              // Comes after close_form because the action may open a form itself,
                              // as share does, and that form must stay open.
                              if (action) action();
                          }));
        return;
    }
    case Form::change_password:
        // Only the new password is checked here; the current one in f0 goes to the service as
        // typed.
        if (f1.size() < kPasswordMinBytes) return fail(kPasswordMessage);
        if (f1 != f2) return fail("The new passwords do not match.");
        send();
        community.change_password(f0, f1, form_answer(generation, [this] {
                                      close_form();
                                      toast("Password changed. Other sign-ins have ended.");
                                  }));
        return;
    case Form::delete_account:
        if (f0.empty()) return fail("Enter your password.");
        send();
        community.delete_account(f0, form_answer(generation, [this] {
                                     close_form();
                                     toast("Your account and shared presets were deleted.");
                                 }));
        return;
    case Form::share:
    case Form::edit:
    case Form::share_copy: {
        if (blank(f0)) return fail(kTitleMessage);
        std::vector<std::string> tags;
        std::string problem = read_form_tags(f2, &tags);
        if (!problem.empty()) return fail(problem);
        // Only this form uploads the editor's patch. The other two name an existing item through
        // form_item, so the sampler check does not concern them.
        if (form == Form::share) {
            problem = share_problem();
            if (!problem.empty()) return fail(problem);
        }
        send();
        if (form == Form::share) {
            // The patch is encoded as the request is made, so edits made while waiting for the
            // answer do not alter what is sent.
            community.publish(f0, f1, tags, upload(f0), form_answer(generation, [this] {
                                  close_form();
                                  show_feed(community::Feed::my_presets);
                                  community.refresh();
                                  toast("Shared. It appears for everyone once its preview is rendered.");
                              }));
        } else if (form == Form::edit) {
            community.edit(form_item, f0, f1, tags, form_answer(generation, [this] {
                               close_form();
                               toast("Changes saved.");
                           }));
        } else {
            community.share_copy(
                form_item, f0, f1, tags, form_answer(generation, [this] {
                    close_form();
                    toast("Shared a copy. It appears for everyone once its preview is rendered.");
                }));
        }
        return;
    }
    case Form::report:
        if (code_points(f0) < kReasonMinCodePoints) return fail("Say what is wrong.");
        send();
        community.report(form_item, report_creator, f0, form_answer(generation, [this] {
                             close_form();
                             toast("Report sent to the moderators.");
                         }));
        return;
    case Form::save_online: {
        if (blank(f0)) return fail(kTitleMessage);
        // Saving online uploads the patch as sharing does, so a sampler in use that plays a file
        // stops it here as well.
        std::string const problem = share_problem();
        if (!problem.empty()) return fail(problem);
        // An empty folder is accepted here and when moving an item; only making a new folder
        // insists on a name.
        std::string const folder_text = trim_spaces(f1);
        if (has_slash(folder_text)) return fail(kFolderSlashMessage);
        send();
        community.save(f0, folder_text, upload(f0), form_answer(generation, [this, folder_text] {
                           close_form();
                           show_feed(community::Feed::my_library); // which clears the folder filter
                           // Set after show_feed, which would clear it, and before query is called
                           // for the request below.
                           library_folder = folder_text;
                           community.show(query());
                           toast("Saved to your library. Only you can see it.");
                       }));
        return;
    }
    case Form::move_to_folder: {
        std::string const folder_text = trim_spaces(f0);
        if (has_slash(folder_text)) return fail(kFolderSlashMessage);
        send();
        community.move(form_item, folder_text, form_answer(generation, [this] {
                           close_form();
                           toast("Moved.");
                       }));
        return;
    }
    case Form::new_folder: {
        std::string const name = trim_spaces(f0);
        if (name.empty() || has_slash(name)) return fail("Give the folder a name without slashes.");
        send();
        community.make_folder(name, form_answer(generation, [this, name] {
                                  close_form();
                                  toast("Folder \"" + name + "\" made.");
                              }));
        return;
    }
    case Form::duplicate:
    case Form::rename: {
        // Checks the live first field, which holds the same text as f0 because nothing has run
        // since the copies were taken.
        std::string const problem = local_name_error();
        if (!problem.empty()) return fail(problem);
        std::string error;
        // The save finishes within the call, so there is no send and no callback; on failure the
        // form stays open with the host's error.
        if (!host.browser_save_local_named(f0, form == Form::rename, &error)) return fail(error);
        close_form();
        rescan();
        toast("Preset saved locally.");
        return;
    }
    case Form::new_local_folder: {
        if (!in_user_presets()) return fail("Choose a folder inside User Presets.");
        if (blank(f0)) return fail("Give the folder a name.");
        // The limit applies to the stem, not to the typed text, because the stem becomes the
        // directory's name.
        std::string const stem = preset_file_stem(f0.c_str());
        if (stem.size() > kFolderStemMaxBytes) return fail("The folder name is too long.");
        std::filesystem::path const made = folder / stem;
        std::error_code ec;
        // create_directory returns false with ec clear when the directory is already there and
        // sets ec on a real failure, which is how the two messages are told apart.
        if (!std::filesystem::create_directory(made, ec))
            return fail(ec ? "The folder could not be created." : "A folder with that name already exists.");
        // The parent is recorded while folder still names it, before show_folder is handed the new
        // directory.
        expanded.insert(folder);
        close_form();
        show_folder(made);
        toast("Folder created.");
        return;
    }
    // These two have nothing to submit.
    case Form::none:
    case Form::account:
        return;
    }
}

// Removes the last finished tag in one stroke. Returns false with nothing changed unless the caret
// stands at the very end, without a selection, just after a comma or space.
bool BrowserModel::backspace_tag() {
    TextInput& tags = form_fields[2];
    if (tags.all_selected || tags.caret != tags.anchor || tags.text.empty() || tags.caret != tags.text.size())
        return false;
    if (tags.text.back() != ',' && tags.text.back() != ' ') return false;
    std::size_t cut = 0;
    // Starts at the character before the trailing separator and walks back to the nearest earlier
    // one. In "bass, dark," that is the space at 5, so cut is 6 and "bass, " remains; in "bass,"
    // there is none, so cut stays 0 and the field empties.
    for (std::size_t i = tags.text.size() - 1; i-- > 0;) {
        if (tag_separator(tags.text[i])) {
            cut = i + 1;
            break;
        }
    }
    tags.text.resize(cut);
    tags.caret = tags.anchor = cut;
    ++changes;
    return true;
}

// Clip is where TextInput leaves copied or cut text. Clearing it after the hand-over keeps the
// same text from being copied again, and an empty clip leaves the host alone.
void BrowserModel::copy_out(TextInput& input) {
    if (input.clip.empty()) return;
    host.browser_copy(input.clip);
    input.clip.clear();
}

// Gives an empty string, meaning no error, for forms that do not name a local preset. The flag
// tells the host whether this is a rename or a duplicate.
std::string BrowserModel::local_name_error() const {
    if (form != Form::duplicate && form != Form::rename) return {};
    return host.browser_local_name_error(form_fields[0].text, form == Form::rename);
}

} // namespace velmorant::ui
