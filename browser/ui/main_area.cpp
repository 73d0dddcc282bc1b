// The main area of the page: the title row, the filter chips and the grid of cards, for the open
// community feed or the current local folder.
#include "browser/ui/main_area.h"

#include "browser/ui/cards.h"
#include "browser/ui/preset_browser.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

namespace velmorant::ui {

namespace {

constexpr double kTileHeight = 164.0;
constexpr double kRowHeight = 54.0;
constexpr double kFeaturedHeight = 190.0;
constexpr double kFolderTileHeight = 62.0;
constexpr double kChipRowHeight = 24.0;
// A chip row's 24 px and 8 px of space below it.
constexpr double kFilterRowStep = 32.0;
constexpr double kRevealMargin = 16.0;
constexpr int kListSkeletons = 6;
constexpr int kGridSkeletons = 9;

// Filter chips are sized from their byte counts, so building the row measures nothing.
double filter_chip_width(const std::string& label) {
    // "Bass 12" has 7 bytes and gets 6.4 * 7 + 22 = 66.8 px. Letters that take several bytes in
    // UTF-8 make the chip wider than its text needs.
    return 6.4 * static_cast<double>(label.size()) + 22.0;
}

// Compares kind, path and id together: local entries carry id 0 and differ by path, community
// cards carry an empty path and differ by id. The name is left out, so a changed title does not
// lose the selection.
bool same_entry(const BrowserModel& m, const BrowserEntry& e) {
    return m.has_selection && m.selection.kind == e.kind && m.selection.path == e.path &&
           m.selection.id == e.id;
}

// An empty result stands for a published card. A state that is not listed, an empty one included,
// falls through to "UNPUBLISHED".
std::string state_badge(const std::string& state) {
    if (state == "published") return {};
    if (state == "processing") return "RENDERING";
    if (state == "failed") return "FAILED";
    if (state == "hidden") return "HIDDEN";
    if (state == "private") return "PRIVATE";
    return "UNPUBLISHED";
}

struct Message {
    const char* title;
    const char* body;
    const char* button; // null: none
    std::function<void()> action;
};

// The message of a loaded community feed without cards.
Message empty_feed_message(BrowserModel& m) {
    // The actions run on a later click, after this call has returned, so they hold a copy of the
    // model's address; the model must outlive the chips that carry them.
    BrowserModel* const model = &m;
    switch (m.feed) {
    case community::Feed::my_library:
        return {m.library_folder.empty() ? "Your library is empty" : "Nothing in this folder",
                "Keep the preset you're playing here, private to you.", "UPLOAD PRESET",
                [model] { model->save_online(); }};
    case community::Feed::my_presets:
        return {"You haven't shared a preset yet", "Share the one you're playing.", "SHARE PRESET",
                [model] { model->share(); }};
    case community::Feed::favorites:
        return {"No favorites yet", "Choose a preset and press FAVORITE to keep it here.", nullptr, {}};
    default:
        // Only the feeds that reach this default tell a search or tag without results from a feed
        // that has no cards; the cases above return without looking at either.
        if (!m.search.text.empty() || !m.tag.empty())
            return {"Nothing matches", "Try another search or tag.", nullptr, {}};
        return {"Nothing here yet", "Be the first to share one.", "SHARE PRESET",
                [model] { model->share(); }};
    }
}

// A creator's name replaces the feed's name and the library count. The count is appended in the
// library only, and a negative private_used leaves it out.
std::string title_text(const BrowserModel& m) {
    if (m.community_view) {
        if (!m.creator.empty()) return "PRESETS BY " + m.creator;
        std::string text = BrowserModel::feed_name(m.feed);
        const community::List& list = m.community.list;
        if (m.feed == community::Feed::my_library && list.private_used >= 0)
            text += "  -  " + std::to_string(list.private_used) + " / " + std::to_string(list.private_max);
        return text;
    }
    // Adds one "  /  " part for each path step below presets_dir(), so a folder two levels down
    // gives two parts after "Installed".
    std::string text = "Installed";
    if (!m.folder.empty())
        for (const std::filesystem::path& part : m.folder.lexically_relative(presets_dir()))
            text += "  /  " + decode_file_stem(path_to_utf8(part));
    if (!m.search.text.empty()) text += "  -  search results";
    return text;
}

// Gives each feed and each local folder its own scroll key. build_main passes this name to the
// Grid and reads the offset back under "scroll." plus the same name, so both must come from here.
// Search, tag and creator are not part of it: changing them keeps the key.
std::string scroll_name(const BrowserModel& m) {
    if (m.community_view) return "browser.grid.c" + std::to_string(static_cast<int>(m.feed));
    return "browser.grid." + path_to_utf8(m.folder);
}

// Chips laid left to right from `x` until the first one that does not fit before `limit`; a shorter
// one after it is not shown either, so the row never reorders.
struct ChipRow {
    double x;
    double limit;

    // An exact fit counts. With x = 2 and limit = 196, a chip of 100 px fits; the next one starts
    // at 108 after the 6 px gap, and another 100 px would end at 208, so the row stops there.
    bool fits(double width) const { return x + width <= limit; }
};

} // namespace

Label& add_aligned_label(Component& parent, const std::string& text, int size, bool bold, int tone,
                         std::uint8_t align) {
    return parent.add<Label>(text, static_cast<double>(size), bold, tone, align);
}

Chip& add_action_chip(Grid& grid, const char* label, std::function<void()> action, Look look) {
    return grid.add<Chip>(label, std::move(action), look, "", false);
}

void add_message(Grid& grid, BrowserModel& model, const std::string& title, const std::string& body,
                 const char* button, std::function<void()> action) {
    // The labels and the chip are made as plain children, so each needs its own item as well; the
    // order of the items is the order from top to bottom.
    Label& heading = add_aligned_label(grid, title, 15, true, 0, 1);
    grid.items.push_back(GridItem{&heading, 120.0, false});
    Label& text = add_aligned_label(grid, body, 11, false, 1, 1);
    BrowserModel* const m = &model;
    text.link = [m](const std::string& url) { m->host.browser_open_url(url); };
    grid.items.push_back(GridItem{&text, 20.0, false});
    if (button == nullptr) return;
    Chip& chip = grid.add<Chip>(button, std::move(action), Look::primary, "", false);
    chip.id = "browser.message_action";
    grid.items.push_back(GridItem{&chip, 34.0, false});
}

// Works downwards with row_y as its cursor: the title row at the top of r, then at most one filter
// row, then the grid in what is left. The grid is filled before it gets its Rect, place() then
// gives the cards theirs, and only after that can the selected card be scrolled into view.
void PresetBrowser::build_main(const Rect& r) {
    BrowserModel& m = model;
    BrowserModel* const mp = &m;
    const community::Community& client = m.community;
    const community::List& list = client.list;
    const bool grid_view = !m.list_view;
    // Built once: the count and the cards read the same list, and a search may match thousands.
    std::vector<LocalEntry> files;
    if (!m.community_view) files = m.local_files();

    // Title row.
    Label& title = add_aligned_label(*this, title_text(m), 16, true, 0, 0);
    title.id = "browser.title";
    title.rect = {r.x + 2.0, r.y, r.w - 130.0, 26.0};
    // The title row's right end holds either CLEAR or the count, never both. The action keeps the
    // feed as it was when the page was built.
    if (m.community_view && !m.creator.empty()) {
        const community::Feed feed = m.feed;
        Chip& clear = add<Chip>(
            "CLEAR", [mp, feed] { mp->show_feed(feed); }, Look::outline, "close", false);
        clear.id = "browser.clear_creator";
        clear.rect = {r.x + r.w - 90.0, r.y, 86.0, 26.0};
    } else {
        std::string count;
        // Until the community list has loaded its size means nothing, so a word stands in for the
        // number. Afterwards 24 cards with more to fetch read "24+ presets", and a single local
        // file reads "1 preset".
        if (m.community_view && !list.loaded) {
            count = "loading";
        } else {
            const std::size_t n = m.community_view ? list.cards.size() : files.size();
            count = std::to_string(n);
            if (m.community_view && list.more) count += "+";
            count += n == 1 ? " preset" : " presets";
        }
        Label& label = add_aligned_label(*this, count, 10, false, 1, 2);
        label.id = "browser.count";
        label.rect = {r.x + r.w - 120.0, r.y, 116.0, 26.0};
    }

    // Filter row.
    double row_y = r.y + 34.0;
    if (m.in_user_presets()) {
        Chip& chip = add<Chip>(
            "NEW FOLDER", [mp] { mp->new_local_folder(); }, Look::outline, "folder", false);
        chip.id = "browser.local_newfolder";
        chip.rect = {r.x + 2.0, row_y, 140.0, kChipRowHeight};
        row_y += kFilterRowStep;
    } else if (m.community_view && m.feed == community::Feed::my_library && m.creator.empty()) {
        Chip& add_folder = add<Chip>(
            "NEW FOLDER", [mp] { mp->new_folder(); }, Look::outline, "folder", false);
        add_folder.id = "browser.newfolder";
        add_folder.rect = {r.x + r.w - 4.0 - 112.0, row_y, 112.0, kChipRowHeight};
        // The reserve counts 150 for NEW FOLDER (not its 112), and 150 more with DELETE FOLDER.
        double reserve = 150.0;
        // "/" is the value of the unnamed folder shown as "Unfiled", and an empty library_folder
        // means none is chosen; neither can be deleted, so the chip is left out for both.
        if (!m.library_folder.empty() && m.library_folder != "/") {
            Chip& remove = add<Chip>(
                "DELETE FOLDER", [mp] { mp->delete_folder(); }, Look::accent, "", false);
            remove.id = "browser.deletefolder";
            // Counted back from the right edge of r, this chip runs from 295.6 to 162 px and NEW
            // FOLDER starts at 116. With the reserve of 300 the folder chips end at 304 at the
            // latest, so they stay clear of both.
            remove.rect = {r.x + r.w - 4.0 - 150.0 - 8.0 - 133.6, row_y, 133.6, kChipRowHeight};
            reserve = 300.0;
        }
        ChipRow row{r.x + 2.0, r.x + r.w - 4.0 - reserve};
        for (std::size_t i = 0; i < list.folders.size(); ++i) {
            const community::Folder& f = list.folders[i];
            // The model gets "/" for the unnamed folder because an empty string already means no
            // folder is chosen.
            const std::string value = f.name.empty() ? "/" : f.name;
            const std::string label = (f.name.empty() ? "Unfiled" : f.name) + " " + std::to_string(f.count);
            const double width = filter_chip_width(label);
            if (!row.fits(width)) break;
            Chip& chip = add<Chip>(
                label, [mp, value] { mp->set_library_folder(value); }, Look::outline, "folder",
                value == m.library_folder);
            chip.id = "browser.libfolder." + std::to_string(i);
            chip.rect = {row.x, row_y, width, kChipRowHeight};
            row.x += width + 6.0;
        }
        row_y += kFilterRowStep;
    } else if (m.community_view && m.feed != community::Feed::my_library &&
               (!client.tags.empty() || !m.tag.empty())) {
        // A copy, because moving the chosen tag to the front must not reorder the client's own
        // list.
        std::vector<std::string> tags = client.tags;
        if (!m.tag.empty()) {
            // The chosen tag comes first and once, even when the service's list lacks it.
            std::erase(tags, m.tag);
            tags.insert(tags.begin(), m.tag);
        }
        ChipRow row{r.x + 2.0, r.x + r.w - 4.0};
        for (std::size_t i = 0; i < tags.size(); ++i) {
            const std::string& t = tags[i];
            const double width = filter_chip_width(t); // the "#" is not counted
            if (!row.fits(width)) break;
            Chip& chip = add<Chip>(
                "#" + t, [mp, t] { mp->set_tag(t); }, Look::outline, "", t == m.tag);
            chip.id = "browser.tag." + std::to_string(i);
            chip.rect = {row.x, row_y, width, kChipRowHeight};
            row.x += width + 6.0;
        }
        row_y += kFilterRowStep;
    }

    // The grid.
    Grid& grid = add<Grid>(editor, scroll_name(m));
    grid.id = "browser.grid";
    // Points at a child that the grid owns; it stays null when the selected entry is not among the
    // cards.
    Component* revealed = nullptr;
    const double card_height = grid_view ? kTileHeight : kRowHeight;
    const CardMode card_mode = grid_view ? CardMode::grid : CardMode::list;
    int card_index = 0;
    // One counter numbers folders and presets alike: after two folder cards the first file is
    // "browser.card.2".
    auto card_id = [&card_index] { return "browser.card." + std::to_string(card_index++); };

    if (m.community_view) {
        // The first condition that holds decides the message: no transport, then no session, then
        // an empty list. Trending and top are exempt from the sign-in message, so they go on to
        // the list checks.
        if (client.transport == nullptr) {
            add_message(grid, m, "Community unavailable", "This build has no connection to the community.",
                        nullptr, {});
        } else if ((client.session_token.empty() || client.guest) && m.feed != community::Feed::trending &&
                   m.feed != community::Feed::top) {
            add_message(grid, m, "Sign in to browse",
                        "Sign in to view, preview and download community presets.", "SIGN IN",
                        [mp] { mp->account(); });
        } else if (list.cards.empty()) {
            // Loading is tested before the message, so a retry shows skeletons instead of the last
            // error. A list that is neither loading, failed nor loaded adds nothing.
            if (list.loading) {
                const int n = grid_view ? kGridSkeletons : kListSkeletons;
                for (int i = 0; i < n; ++i) grid.add_item<Skeleton>(card_height, grid_view, m);
            } else if (!list.message.empty()) {
                add_message(grid, m, "Couldn't load the community", list.message, "RETRY",
                            [mp] { mp->community.refresh(); });
            } else if (list.loaded) {
                Message message = empty_feed_message(m);
                add_message(grid, m, message.title, message.body, message.button, std::move(message.action));
            }
        }

        // The first card is featured only in the plain trending feed in grid view; a creator, a
        // tag or a search makes it an ordinary card. Featured means a full-width item 190 px high
        // instead of a 164 px tile.
        const bool featuring = m.feed == community::Feed::trending && m.creator.empty() && m.tag.empty() &&
                               m.search.text.empty() && grid_view;
        for (std::size_t i = 0; i < list.cards.size(); ++i) {
            const community::Card& c = list.cards[i];
            BrowserEntry entry{2, c.title, {}, c.id};
            CardFace face;
            face.title = c.title;
            face.seed = c.title + c.creator;
            face.subtitle =
                c.state == "private" ? (c.folder.empty() ? "Unfiled" : c.folder) : "by " + c.creator;
            face.badge = state_badge(c.state);
            face.note = c.ideal_note;
            face.likes = c.likes;
            face.downloads = c.downloads;
            face.liked = c.liked;
            face.selected = same_entry(m, entry);
            face.peaks = c.peaks;
            // Without peaks the id is 0, so a preview id is set only for a card that has a shape
            // to draw.
            face.preview_id = c.peaks.empty() ? 0 : c.id;
            const bool featured = i == 0 && featuring;
            // Read out before the face is moved into the card, since the moved-from face should
            // not be used afterwards.
            const bool selected = face.selected;
            PresetCard& card = featured
                                   ? grid.add_item<PresetCard>(kFeaturedHeight, false, m, std::move(entry),
                                                               std::move(face), CardMode::featured)
                                   : grid.add_item<PresetCard>(card_height, grid_view, m, std::move(entry),
                                                               std::move(face), card_mode);
            card.id = card_id();
            if (selected) revealed = &card;
        }

        // While loading, the chip stays in place with an empty action, so it cannot request the
        // next batch a second time. A first load without cards shows the skeletons above and,
        // unless more is already set, no chip.
        if (list.more || (!list.cards.empty() && list.loading)) {
            Chip& more = list.loading
                             ? add_action_chip(grid, "LOADING...", {}, Look::outline)
                             : add_action_chip(
                                   grid, "LOAD MORE", [mp] { mp->community.load_more(); }, Look::outline);
            more.id = "browser.more";
            grid.items.push_back(GridItem{&more, 34.0, false});
        }
        // Cards already fetched stay visible when a later request fails, and the error goes below
        // them as one line; with no cards the same text fills the message block above.
        if (!list.message.empty() && !list.cards.empty()) {
            Label& error = add_aligned_label(grid, list.message, 11, false, 2, 1);
            error.link = [mp](const std::string& url) { mp->host.browser_open_url(url); };
            grid.items.push_back(GridItem{&error, 22.0, false});
        }
    } else {
        const std::vector<const PresetFolder*> folders = m.local_folders();
        // Folders are added before the files, so they come first in the grid and in the card ids.
        for (const PresetFolder* f : folders) {
            BrowserEntry entry{0, f->name, f->path, 0};
            const bool selected = same_entry(m, entry);
            FolderCard& card =
                grid.add_item<FolderCard>(grid_view ? kFolderTileHeight : kRowHeight, grid_view, m,
                                          std::move(entry), preset_count(*f), selected);
            card.id = card_id();
            if (selected) revealed = &card;
        }
        const std::filesystem::path current = m.host.browser_file();
        // The message needs both lists empty: a folder that holds only subfolders still shows
        // their cards.
        if (files.empty() && folders.empty()) {
            if (!m.search.text.empty())
                add_message(grid, m, "Nothing matches", "Try another search.", nullptr, {});
            else
                add_message(grid, m, "No presets here yet", "Save one, or put .vlmrt files into this folder.",
                            nullptr, {});
        }
        // Not const, because the name and path are moved into the entry at the end. Everything the
        // face needs from them, and the comparison with the current file, has to come before that
        // move.
        for (LocalEntry& e : files) {
            CardFace face;
            face.title = e.name;
            face.seed = e.name;
            // The subtitle takes the first thing known: the author, then the folder, then whether
            // the preset is a factory one.
            if (!e.author.empty())
                face.subtitle = "by " + e.author;
            else if (!e.folder.empty())
                face.subtitle = e.folder;
            else
                face.subtitle = is_factory_preset(e.path) ? "Factory" : "Installed";
            face.note = e.ideal_note;
            face.current = e.path == current;
            face.peaks = m.local_shape(e.path);
            if (!face.peaks.empty()) face.preview_path = e.path;
            BrowserEntry entry{1, std::move(e.name), std::move(e.path), 0};
            face.selected = same_entry(m, entry);
            const bool selected = face.selected;
            PresetCard& card = grid.add_item<PresetCard>(card_height, grid_view, m, std::move(entry),
                                                         std::move(face), card_mode);
            card.id = card_id();
            if (selected) revealed = &card;
        }
    }

    // The 12 px taken off the top are added to the height, so the bottom stays at that of r. With
    // r.y = 88, r.h = 600 and a filter row, row_y is 154, and the grid runs from 142 for 546 px
    // down to 688.
    grid.rect = {r.x, row_y - 12.0, r.w, r.y + r.h - row_y + 12.0};
    grid.place();
    m.columns = grid_columns(grid.rect.w);

    // The request is cleared only once the card has been found, so a selection whose card is not
    // listed yet is revealed by a later build.
    if (revealed != nullptr && m.reveal_selection) {
        m.reveal_selection = false;
        // The card's Rect already includes the current scroll, so the offset is changed by the
        // distance missing. In a band from 142 to 688 with offset 200, a card at y = 100 should be
        // at 158, giving 142; a card ending at 720 should end at 672, giving 248. A card within
        // the margins leaves the scroll alone.
        const int offset = editor.choice("scroll." + scroll_name(m));
        const Rect& band = grid.rect;
        const Rect& card = revealed->rect;
        if (card.y < band.y + kRevealMargin)
            grid.scroll_to(offset - (band.y + kRevealMargin - card.y));
        else if (card.y + card.h > band.y + band.h - kRevealMargin)
            grid.scroll_to(offset + card.y + card.h - (band.y + band.h - kRevealMargin));
    }
}

} // namespace velmorant::ui
