// The buttons that act on one community preset (like, favourite, delete or change its state, open
// or copy its web page), on a folder of the online library, and on the editor's own preset (save,
// revert). Each reports its outcome on the toast line; deleting asks first.
#include <string>

#include "browser/model/browser_model.h"
#include "community/safe_https_url.h"

namespace velmorant::ui {
namespace {

constexpr const char* kAddedToFavoritesMessage = "Added to favorites.";
constexpr const char* kNoWebPageMessage = "This preset has no web page.";

const char* change_message(std::string const& route) {
    if (route == "delete") return "Deleted.";
    if (route == "unpublish") return "Unpublished. Only you can see it now.";
    if (route == "republish") return "Published again.";
    return "Trying the preview again.";
}

} // namespace

void BrowserModel::like(long long id) {
    community::Card const* const card = community.find(id);
    if (card == nullptr) return;
    // After a sign-in the mark is set, not toggled: the list the flag came from is gone by then.
    if (need_account([this, id] {
            community.like(id, true, [this](std::string const& error) { done(error, "Liked."); });
        }))
        return;
    community.like(id, !card->liked, [this](std::string const& error) { done(error, ""); });
}

void BrowserModel::favorite(long long id) {
    community::Card const* const card = community.find(id);
    if (card == nullptr) return;
    if (need_account([this, id] {
            community.favorite(id, true,
                               [this](std::string const& error) { done(error, kAddedToFavoritesMessage); });
        }))
        return;
    bool const value = !card->favorited;
    community.favorite(id, value, [this, value](std::string const& error) {
        done(error, value ? kAddedToFavoritesMessage : "Removed from favorites.");
    });
}

void BrowserModel::remove(long long id) {
    community::Card const* const card = community.find(id);
    if (card == nullptr) return;
    std::string const place = card->state == "private" ? "your library" : "the community";
    host.browser_confirm("Delete \"" + card->title + "\" from " + place + "? This cannot be undone.",
                         "Delete", [this, id] {
                             clear_selection();
                             change(id, "delete");
                         });
}

void BrowserModel::change(long long id, std::string const& route) {
    community.change(id, route,
                     [this, route](std::string const& error) { done(error, change_message(route)); });
}

void BrowserModel::delete_folder() {
    std::string const name = library_folder;
    if (name.empty() || name == "/") return; // "/" is the view of presets without a folder
    host.browser_confirm("Delete the folder \"" + name + "\"? Its presets are kept, without a folder.",
                         "Delete", [this, name] {
                             library_folder.clear();
                             clear_selection();
                             // The list leaves the folder too, or it would go on showing a folder
                             // that no longer exists under an "all presets" filter.
                             if (community_view) community.show(query());
                             community.remove_folder(
                                 name, [this](std::string const& error) { done(error, "Folder deleted."); });
                         });
}

// The address comes from the service: only a plain HTTPS one reaches the desktop.
void BrowserModel::open_web(long long id) {
    community::Card const* const card = community.find(id);
    if (card == nullptr) return;
    if (!safe_https_url(card->url)) return toast(kNoWebPageMessage);
    host.browser_open_url(card->url);
    toast("Opening the preset's page in your browser.");
}

void BrowserModel::copy_link(long long id) {
    community::Card const* const card = community.find(id);
    if (card == nullptr) return;
    if (!safe_https_url(card->url)) return toast(kNoWebPageMessage);
    host.browser_copy(card->url);
    toast("Link copied.");
}

void BrowserModel::save(bool as_new) {
    bool const ok = host.browser_save(as_new);
    rescan();
    toast(ok ? "Preset saved." : kNotSavedMessage);
}

bool BrowserModel::revert_current() {
    std::filesystem::path const file = host.browser_file();
    if (!file.empty()) {
        host.browser_load_file(file);
        return true;
    }
    if (loaded_card != 0 && loaded_patch) {
        host.browser_load_patch(*loaded_patch, loaded_pitch_class);
        return true;
    }
    return false;
}

} // namespace velmorant::ui
