// The browser model's construction, its settings file, its lifecycle (open, closed, the per-frame
// tick) and the operations that change the view or the community query.
#include "browser/model/browser_model.h"

#include <mutex>
#include <utility>

#include "samples/preview_player.h"
#include "user/files.h"
#include "user/user_paths.h"

namespace velmorant::ui {
namespace {

std::filesystem::path under(std::filesystem::path const& root, UserLocation location) {
    return UserPaths::under_config(root, location);
}

// These forms act on a signed-in account, so tick() closes them once the session is gone. The
// sign-in form is left out because it has to stay open without one.
bool account_form(Form form) {
    return form == Form::account || form == Form::change_password || form == Form::delete_account;
}

} // namespace

// Members are built in declaration order, so `community` reads `config` before `config_dir` moves
// from it. Declaring `config_dir` ahead of `community` would hand under() a moved-from path.
BrowserModel::BrowserModel(BrowserHost& browser_host, std::shared_ptr<community::Transport> transport,
                           std::string base_url, std::filesystem::path config)
    : host(browser_host),
      community(std::move(transport), std::move(base_url), under(config, UserLocation::community_session)),
      config_dir(std::move(config)) {
    search.max = kSearchMaxCodePoints;
    previews.dir = under(config_dir, UserLocation::previews);
    load_settings();
}

bool BrowserModel::account_session() const {
    return !community.session_token.empty() && !community.guest;
}

// ---- "browser.txt" ----

void BrowserModel::load_settings() {
    // Defaults come first, so each early return below leaves a complete set of values.
    list_view = false;
    motion = true;
    std::filesystem::path const file = under(config_dir, UserLocation::browser_state);
    if (file.empty()) return;
    std::vector<std::uint8_t> bytes;
    if (!read_file(file, &bytes, kSettingsMaxBytes)) return;
    std::string const text(bytes.begin(), bytes.end());
    // A missing key keeps its default, since only "list=1" and "motion=0" change anything: a file
    // holding just "list=1" gives the list view with motion still on.
    list_view = text.find("list=1") != std::string::npos;
    motion = text.find("motion=0") == std::string::npos;
}

void BrowserModel::save_settings() const {
    std::filesystem::path const file = under(config_dir, UserLocation::browser_state);
    if (file.empty()) return;
    std::string const text =
        std::string("list=") + (list_view ? "1" : "0") + "\nmotion=" + (motion ? "1" : "0") + "\n";
    write_file_atomic(file, text.data(), text.size());
}

void BrowserModel::toggle_view() {
    list_view = !list_view;
    reveal_selection = true;
    save_settings();
    ++changes;
}

void BrowserModel::toggle_motion() {
    motion = !motion;
    save_settings();
    ++changes;
}

// ---- lifecycle ----

void BrowserModel::open() {
    // The scan has to come first, because find_folder() below searches the tree it builds.
    rescan();
    community.reload_session();
    if (!community.session_refused.empty()) host.browser_log(community.session_refused.c_str());
    focus.clear();
    sidebar_focus = false;
    std::filesystem::path const file = host.browser_file();
    if (community_view) community.refresh();
    if (!community_view && !file.empty()) {
        std::filesystem::path const parent = file.parent_path();
        // find_folder() never compares the folder it starts from, so a file directly in the
        // library root needs its own test.
        bool const at_root = parent == library.path;
        if (at_root || find_folder(library, parent) != nullptr) {
            folder = at_root ? std::filesystem::path() : parent;
            // Opens every ancestor below the root so the file's row can be seen: for library /p
            // and file /p/A/B/x, it inserts /p/A/B and then /p/A. The last condition ends the walk
            // at a filesystem root, whose parent is itself.
            for (std::filesystem::path p = folder; !p.empty() && p != library.path && p.parent_path() != p;
                 p = p.parent_path())
                expanded.insert(p);
            selection = BrowserEntry{1, path_to_utf8(file.stem()), file, 0};
            has_selection = true;
            reveal_selection = true;
        }
    }
    ++changes;
}

void BrowserModel::closed() {
    stop_preview();
    close_form();
    // Wipes at once instead of leaving typed text to the delayed wipe in tick().
    clear_form_fields();
    focus.clear();
}

void BrowserModel::tick(double t) {
    now = t;
    // The wipe is skipped while another form is open, because the fields are shared and would
    // already hold that form's input.
    if (form == Form::none && closing_form != Form::none && now - form_closed_at >= kFormWipeSeconds) {
        clear_form_fields();
        ++changes;
        closing_form = Form::none;
    }
    community.poll(now);
    // A step that ran into the end of a page resumes once loading ends, and is dropped if the load
    // left a message. It is zeroed before the call so that a value stored during step_preset() is
    // not overwritten.
    if (pending_step != 0 && !community.list.loading) {
        int const step = pending_step;
        pending_step = 0;
        if (community.list.message.empty()) step_preset(step);
    }
    if (!toast_text.empty() && now >= toast_until) {
        toast_text.clear();
        ++changes;
    }
    if (search_due > 0 && search_due <= now) apply_search();
    // Runs after the poll, so a session that ended in this tick closes its form in the same tick.
    if (account_form(form) && !account_session()) close_form();
    // The flag is read before it is reset: if it was set since the last tick, the page is rebuilt
    // with a fresh budget, which spreads the work over several ticks.
    bool const refused = shapes_pending;
    shape_budget = kShapesPerTick;
    shapes_pending = false;
    if (refused) ++changes;
    if (playing_card != 0 || !playing_file.empty()) watch_preview();
}

// The player's waiting request, when it holds audio, is the newest clip asked for: the host has not
// taken the one before it yet.
void BrowserModel::watch_preview() {
    PreviewPlayer* const player = host.browser_preview();
    // These values stand when there is no player or it has no clips, so the preview then counts as
    // over and the playing state is cleared.
    bool over = true;
    bool started = true;
    if (player != nullptr) {
        std::lock_guard<std::mutex> const hold(player->mutex);
        player->publish_waiting();
        if (player->waiting && player->waiting->audio) {
            over = false;
            started = false;
        } else if (!player->clips.empty()) {
            PreviewPlayer::Clip const& newest = *player->clips.back();
            // Generations tell the clips apart: with newest 7, finished 6 and taken 7, the clip
            // has started and is still playing; once finished reaches 7 it is over.
            over = !newest.audio || newest.generation == player->finished.load(std::memory_order_acquire);
            started = player->taken.load(std::memory_order_acquire) >= newest.generation;
        }
    }
    if (over) {
        playing_card = 0;
        playing_file.clear();
        ++changes;
        return;
    }
    if (!engine_warned && !started && now - clip_started > kEngineWarningSeconds) {
        engine_warned = true;
        toast(kEngineStoppedMessage);
    }
}

// ---- views and the community query ----

const char* BrowserModel::feed_name(community::Feed f) {
    switch (f) {
    case community::Feed::trending:
        return "TRENDING";
    case community::Feed::newest:
        return "NEW";
    case community::Feed::top:
        return "TOP";
    case community::Feed::favorites:
        return "FAVORITES";
    case community::Feed::my_library:
        return "MY LIBRARY";
    case community::Feed::my_presets:
        break;
    }
    return "MY PRESETS";
}

community::Query BrowserModel::query() const {
    // The library folder is sent only for its own feed, so a name left over from there cannot
    // narrow another feed.
    return community::Query{feed, applied_search, tag, creator,
                            feed == community::Feed::my_library ? library_folder : std::string()};
}

void BrowserModel::show_feed(community::Feed f) {
    pending_step = 0;
    loading_card = 0;
    // Trending and top can be browsed without an account; a guest session does not count as one.
    bool const needs_account =
        !account_session() && f != community::Feed::trending && f != community::Feed::top;
    community_view = true;
    feed = f;
    creator.clear();
    tag.clear();
    library_folder.clear();
    clear_selection();
    applied_search = search.text;
    community.show(query());
    if (needs_account) {
        // Runs the whole switch again after sign-in, when the account test is made afresh and the
        // query is sent under the new session.
        after_sign_in = [this, f] { show_feed(f); };
        open_form(Form::sign_in, 0);
        form_message = kSignInToBrowseMessage;
    }
    ++changes;
}

void BrowserModel::show_folder(std::filesystem::path const& p) {
    community_view = false;
    pending_step = 0;
    loading_card = 0;
    // The root is stored as an empty path, the form that open() and folder_node() also use.
    folder = p == library.path ? std::filesystem::path() : p;
    clear_selection();
    stop_preview();
    rescan();
}

void BrowserModel::show_creator(std::string const& name) {
    community_view = true;
    feed = community::Feed::newest;
    pending_step = 0;
    loading_card = 0;
    creator = name;
    tag.clear();
    // Both the typed and the applied text are emptied, so a debounced search still pending cannot
    // bring the old words back.
    search.text.clear();
    search.caret = search.anchor = 0;
    search.all_selected = false;
    applied_search.clear();
    clear_selection();
    community.show(query());
    ++changes;
}

void BrowserModel::set_tag(std::string const& t) {
    // Choosing the active tag again removes it: with "bass" set, "bass" clears the filter and
    // "lead" replaces it.
    if (t == tag) {
        tag.clear();
    } else {
        tag = t;
    }
    clear_selection();
    community.show(query());
    ++changes;
}

void BrowserModel::set_library_folder(std::string const& name) {
    if (name == library_folder) {
        library_folder.clear();
    } else {
        library_folder = name;
    }
    clear_selection();
    community.show(query());
    ++changes;
}

void BrowserModel::apply_search() {
    // Zero marks the debounce as done; otherwise tick() would apply the search again on each call.
    search_due = 0;
    applied_search = search.text;
    if (community_view) {
        community::Query const wanted = query();
        community::Query const shown{community.feed, community.search, community.tag, community.creator,
                                     community.folder};
        // An unchanged query keeps the selection and the loaded list, for example when a letter
        // was typed and deleted again.
        if (!(wanted == shown)) {
            clear_selection();
            community.show(wanted);
        }
    }
    ++changes;
}

void BrowserModel::focus_on(std::string const& id) {
    focus = id;
    sidebar_focus = false;
    ++changes;
}

void BrowserModel::clear_selection() {
    // Only the flag is dropped and `selection` keeps its old entry, so readers must test
    // has_selection first.
    has_selection = false;
    ++changes;
}

community::Card const* BrowserModel::selected_card() const {
    if (!community_view || !has_selection || selection.kind != 2) return nullptr;
    return community.find(selection.id);
}

bool BrowserModel::in_user_presets() const {
    return !community_view && is_user_preset_folder(folder);
}

// Never null: a folder that is no longer in the scanned tree falls back to the library root, while
// `folder` itself keeps its path.
PresetFolder const* BrowserModel::folder_node() const {
    if (!folder.empty() && folder != library.path)
        if (PresetFolder const* found = find_folder(library, folder)) return found;
    return &library;
}

} // namespace velmorant::ui
