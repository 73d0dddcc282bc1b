// The preset browser's model: which view is open (the local library or a community feed), the
// scanned preset tree and the current folder, the community query, the selection, the search box,
// the open form and its fields, the toast, the preview bookkeeping and the two view settings kept
// in "browser.txt". It owns its community client and reaches the editor only through BrowserHost.
// Editor thread only: community answers arrive inside tick, through the client's poll.
//
// Every operation that changes what the page shows increments `changes`; the page is rebuilt
// whenever `changes` plus the client's `generation` moves.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "browser/model/browser_form.h"
#include "browser/model/browser_lists.h"
#include "browser/model/text_input.h"
#include "browser/preset_library.h"
#include "community/community.h"
#include "dsp/sample_wav.h"
#include "editor/browser_host.h"
#include "io/fxp.h"
#include "samples/preview_cache.h"

namespace velmorant::ui {

inline constexpr double kToastSeconds = 4.5;
inline constexpr double kFormWipeSeconds = 0.16;     // a closed form's fields are wiped this late
inline constexpr double kEngineWarningSeconds = 1.2; // an untaken clip warns after this long
inline constexpr int kShapesPerTick = 6;
inline constexpr std::size_t kClipsKept = 12; // decoded clips per map
inline constexpr std::size_t kLocalPreviewMaxBytes = 4u * 1024 * 1024;
inline constexpr double kSearchDelaySeconds = 0.45;
inline constexpr std::size_t kMaxDownloads = 32;
inline constexpr std::size_t kSearchMaxCodePoints = 60;
inline constexpr std::size_t kSettingsMaxBytes = 256;

inline constexpr const char* kEngineStoppedMessage =
    "To hear previews, the host's audio engine must be running.";
inline constexpr const char* kPreviewUnreadableMessage = "The preview could not be read.";
inline constexpr const char* kNoPreviewMessage = "This preset has no preview.";
inline constexpr const char* kSignInToBrowseMessage = "Sign in to browse and download community presets.";
inline constexpr const char* kUnreadablePresetMessage =
    "This preset can't be read. It may need a newer plugin version.";
inline constexpr const char* kNotSavedMessage = "The preset could not be saved.";

class BrowserModel {
public:
    // The value of `seen`: what a file held when its last-write time was `modified`.
    struct Seen {
        std::filesystem::file_time_type modified;
        int ideal_note = -1;
        std::string author;
    };
    // Orders paths by their text: the cache is looked up once per listed file on every page rebuild,
    // and comparing whole strings is far cheaper than comparing paths element by element.
    struct PathTextLess {
        bool operator()(std::filesystem::path const& a, std::filesystem::path const& b) const {
            return a.native() < b.native();
        }
    };

    BrowserModel(BrowserHost& host, std::shared_ptr<community::Transport> transport, std::string base_url,
                 std::filesystem::path config_dir);
    // The editor calls closed() first; destruction does nothing else.
    ~BrowserModel() = default;
    BrowserModel(BrowserModel const&) = delete;
    BrowserModel& operator=(BrowserModel const&) = delete;

    // ---- lifecycle ----
    void open();
    void closed();
    void tick(double now);

    // ---- "browser.txt" ----
    void load_settings();
    void save_settings() const;
    void toggle_view();
    void toggle_motion();

    // ---- views and the community query ----
    static const char* feed_name(community::Feed feed);
    community::Query query() const;
    void show_feed(community::Feed f);
    void show_folder(std::filesystem::path const& p);
    void show_creator(std::string const& name);
    void set_tag(std::string const& t);
    void set_library_folder(std::string const& name);
    void apply_search();
    void focus_on(std::string const& id);
    void clear_selection();
    community::Card const* selected_card() const;
    bool in_user_presets() const;
    PresetFolder const* folder_node() const;

    // ---- lists, tree and selection ----
    void rescan();
    std::vector<PresetFolder const*> local_folders() const;
    std::vector<LocalEntry> local_files() const;
    std::vector<BrowserEntry> entries() const;
    std::vector<TreeRow> tree() const;
    // Reads the file only when its last-write time moved since the last read.
    int ideal_note_of(std::filesystem::path const& path) const;
    void toggle_folder(std::filesystem::path const& p);
    void select(BrowserEntry const& entry);
    void move_selection(int delta);
    void activate(BrowserEntry const& entry);
    // Only the sign counts: negative steps back, positive forward, with wrap-around.
    void step_preset(int delta);

    // ---- forms ----
    void open_form(Form which, long long item);
    void close_form();
    int fields() const;
    // Overwrites the fields' bytes with zeros before emptying them, so typed passwords do not linger.
    void clear_form_fields();
    // Checks the open form and starts its operation; the first failing check fills form_error.
    void submit();
    // The callback of a form's request: applied only while `generation` is still the form's, it
    // shows a failure on the form or runs `success`.
    community::MessageCallback form_answer(int generation, std::function<void()> success);
    // Backspace at the end of the tags field removes the whole last tag; false: an ordinary key.
    bool backspace_tag();
    // Hands text a field copied to the host's clipboard.
    void copy_out(TextInput& input);
    // The host's check of the duplicate or rename form's name; empty for every other form.
    std::string local_name_error() const;
    void toast(std::string const& text);
    // Toasts `error`, else `success`, else nothing.
    void done(std::string const& error, std::string const& success);

    // ---- what opens forms ----
    void account();
    // True when it opened the sign-in form, keeping `action` to run after the sign-in; false when
    // an account is signed in and the caller carries on.
    bool need_account(std::function<void()> action);
    void new_folder();
    void new_local_folder();
    void move_to_folder(long long id);
    void share_copy(long long id);
    void report(long long id);
    void save_online();
    // Gives a patch without a tempo the host's, when that is a valid one, before the form opens.
    void share();
    // Why the editor's patch cannot be uploaded; empty when it can.
    std::string share_problem() const;
    void step_bpm(int delta);
    void play_share_preview();

    // ---- actions on community presets and the editor's preset ----
    void like(long long id);
    void favorite(long long id);
    // Asks first; only the confirmation deletes.
    void remove(long long id);
    // `route` is "delete", "unpublish", "republish" or "retry".
    void change(long long id, std::string const& route);
    void delete_folder();
    void open_web(long long id);
    void copy_link(long long id);
    void save_locally(long long id);
    void save_downloaded(community::Card const& card, std::string const& file);
    void save(bool as_new);
    // Puts the editor back on its current preset as stored; false when there is none.
    bool revert_current();

    // ---- community presets ----
    // Hands the card and its preset file to `use`, downloading the file once per card.
    void with_file(long long id, std::function<void(community::Card const&, std::string const&)> use);
    void load(long long id);
    void load_downloaded(long long id, community::Card const& card, std::string const& file);
    // The patch of a downloaded file: sampler names emptied, name and author from the card.
    static fxp::DecodedPreset decode_community_preset(std::string const& file, community::Card const& card);

    // ---- previews ----
    void hold_preview(long long id);
    void hold_preview_file(std::filesystem::path const& preset);
    void toggle_preview(long long id);
    void stop_preview();
    void start_clip(std::shared_ptr<const dsp::SampleWav> clip, long long id,
                    std::filesystem::path const& preset);
    // How far the playing clip has got, 0..1; 0 when nothing plays.
    float progress() const;
    // The ".wav" beside the preset when it is a regular file, else the ".mp3" (existing or not).
    static std::filesystem::path preview_file_of(std::filesystem::path const& preset);
    // The 160-byte outline of a local preset's preview, or empty; valid until the next rescan.
    std::vector<std::uint8_t> const& local_shape(std::filesystem::path const& preset);
    // A decoded, silence-trimmed clip, or null when the bytes are no audio.
    static std::shared_ptr<const dsp::SampleWav> clip_from_bytes(std::vector<std::uint8_t> const& bytes);

    // ---- keyboard ----
    // Every key but an unconsumed Escape is taken (true).
    bool key(KeyEvent const& e);
    // False: nothing to undo, and the editor closes the browser.
    bool escape();
    void sidebar_key(KeyEvent const& e);

    BrowserHost& host;
    community::Community community;
    std::filesystem::path config_dir; // empty: nothing is persisted
    bool community_view = false;
    community::Feed feed = community::Feed::trending;
    std::filesystem::path folder; // empty: the library root ("All Installed")
    std::set<std::filesystem::path> expanded;
    PresetFolder library;
    std::size_t library_bound = kMaxPresetScanEntries;                // the most entries one rescan lists
    mutable std::map<std::filesystem::path, Seen, PathTextLess> seen; // filled by const readers; never pruned
    std::string tag;
    std::string creator;
    std::string applied_search;
    std::string library_folder;
    TextInput search;
    std::string focus; // "", "search" or "field." and a digit
    bool sidebar_focus = false;
    bool has_selection = false;
    bool reveal_selection = false; // the page scrolls the selection into view and clears it
    BrowserEntry selection{1, {}, {}, 0};
    int columns = 1; // grid columns, written by the page
    bool list_view = false;
    bool motion = true;
    Form form = Form::none;
    std::int64_t form_item = 0;
    TextInput form_fields[3];
    std::string form_error;
    std::string form_message;
    bool form_busy = false;
    bool report_creator = false;
    int form_generation = 0; // answers of an older form are dropped
    std::function<void()> after_sign_in;
    Form closing_form = Form::none; // wiped kFormWipeSeconds after it closed
    double form_opened_at = -1.0;
    double form_closed_at = -1.0;
    std::int64_t playing_card = 0;
    std::int64_t preview_pending = 0;
    std::int64_t loading_card = 0;
    std::int64_t loaded_card = 0;
    std::unique_ptr<Patch> loaded_patch;
    int loaded_pitch_class = 0;
    int pending_step = 0; // a step waiting for the next community page
    std::filesystem::path playing_file;
    double clip_started = 0.0;
    bool engine_warned = false; // never cleared again
    PreviewCache previews;
    int shape_budget = kShapesPerTick;
    bool shapes_pending = false;
    std::map<std::filesystem::path, std::vector<std::uint8_t>, PathTextLess>
        shapes; // looked up per card on every rebuild
    std::map<std::filesystem::path, std::shared_ptr<const dsp::SampleWav>> file_clips;
    std::map<std::int64_t, std::shared_ptr<const dsp::SampleWav>> card_clips;
    std::map<std::int64_t, std::string> downloads; // preset files by card id, at most kMaxDownloads
    std::string toast_text;
    double toast_until = 0.0;
    double search_due = 0.0; // 0: no debounced search pending
    double now = 0.0;
    int changes = 1;

private:
    // A signed-in user, not a guest.
    bool account_session() const;
    void watch_preview();
    void preview_answer(long long id, std::string const& key, std::string const& bytes,
                        std::string const& error);
    void search_key(KeyEvent const& e);
    void list_key(KeyEvent const& e);
    void form_key(KeyEvent const& e);
    // The cache entry of a file whose last-write time is `modified`, read again when that moved.
    Seen const* seen_entry(std::filesystem::path const& path, std::filesystem::file_time_type modified) const;
};

} // namespace velmorant::ui
