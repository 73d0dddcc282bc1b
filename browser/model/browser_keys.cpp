// The browser's keyboard: Escape's chain of undos, and which owner takes a key (the open form, the
// search box, the sidebar, else the list), with the tag field's restricted input and typing that
// starts a search.
#include <algorithm>
#include <string>

#include "browser/model/browser_model.h"

namespace velmorant::ui {
namespace {

// The forms whose third field holds tags. Other forms have a third field too, such as
// create_account, and must not get the tag filter.
bool tag_form(Form form) {
    return form == Form::share || form == Form::edit || form == Form::share_copy;
}

// A to Z lowered; a to z, "-", space and comma kept; 0 for everything else.
char tag_byte(int c) {
    if (c >= 'A' && c <= 'Z') return static_cast<char>(c - 'A' + 'a');
    if ((c >= 'a' && c <= 'z') || c == '-' || c == ' ' || c == ',') return static_cast<char>(c);
    return 0;
}

// Caret and anchor move with the text, or they would point past its end. The field's `max` stays.
void empty_text(TextInput& input) {
    input.text.clear();
    input.caret = input.anchor = 0;
    input.all_selected = false;
}

} // namespace

// Each press undoes one thing: an open form, then the text in a focused search box, then the
// focus, then the selected card. False means nothing was left to undo, so the caller may use the
// key itself.
bool BrowserModel::escape() {
    if (form != Form::none) {
        close_form();
        return true;
    }
    if (focus == "search" && !search.text.empty()) {
        empty_text(search);
        apply_search();
        return true;
    }
    if (focus.empty()) {
        if (selected_card() == nullptr) return false;
        clear_selection();
        return true;
    }
    focus.clear();
    ++changes;
    return true;
}

// The order of the tests is the order of precedence. Escape comes first, so it also works while a
// form is closing; every other key is reported as used.
bool BrowserModel::key(KeyEvent const& e) {
    if (e.code == KeyKind::escape) return escape();
    if (form != Form::none) {
        form_key(e);
        return true;
    }
    // Without this, a character typed at the sheet just closed would reach list_key() and start a
    // search.
    if (closing_form != Form::none) return true; // a form closed a moment ago
    if (e.code == KeyKind::character && e.command && (e.character == 'f' || e.character == 'F')) {
        focus_on("search");
        // Selects the whole search text, so the next character replaces it. This branch stands
        // before the search box's own, so the shortcut also works from inside the box.
        search.anchor = 0;
        search.caret = search.text.size();
        search.all_selected = !search.text.empty();
        return true;
    }
    if (focus == "search") {
        search_key(e);
        return true;
    }
    if (e.code == KeyKind::tab) {
        sidebar_focus = !sidebar_focus;
        ++changes;
        return true;
    }
    if (sidebar_focus) {
        sidebar_key(e);
        return true;
    }
    list_key(e);
    return true;
}

void BrowserModel::search_key(KeyEvent const& e) {
    if (e.code == KeyKind::enter || e.code == KeyKind::down || e.code == KeyKind::tab) {
        apply_search();
        focus.clear();
        // A delta of 0 keeps the current entry if it is still listed, else picks the first. Tab
        // leaves the box without touching the selection.
        if (e.code != KeyKind::tab) move_selection(0);
        return;
    }
    std::string const before = search.text;
    if (!search.key(e)) return;
    copy_out(search);
    // A handled key need not have changed the text; only a real change may restart the search or
    // drop the selection.
    if (search.text != before) {
        if (community_view) {
            // Each edit pushes the time forward, so the community search waits for a pause in
            // typing. Local lists read `search.text` directly and need no delay.
            search_due = now + kSearchDelaySeconds;
        } else {
            clear_selection();
        }
    }
    ++changes;
}

void BrowserModel::list_key(KeyEvent const& e) {
    // In a grid, up and down move by one row. With 4 columns that is 4 entries, and a page is 16.
    // The max keeps the step at 1 or more when `columns` is 0.
    int const step = list_view ? 1 : std::max(columns, 1);
    switch (e.code) {
    case KeyKind::character:
        if (e.character == ' ' && !e.command) {
            if (community_view && has_selection && selection.kind == 2) toggle_preview(selection.id);
        } else if (e.character == '/' && !e.command) {
            focus_on("search");
        } else if (!e.command) {
            focus_on("search");
            // A typed character starts a new search: the old text goes first, then the same key is
            // replayed into the box. "/" and paste keep the old text.
            empty_text(search);
            search_key(e);
        }
        break;
    case KeyKind::paste:
        focus_on("search");
        search_key(e);
        break;
    case KeyKind::enter:
        if (has_selection) {
            // Copied because activate() takes a reference and assigns `selection` itself.
            BrowserEntry const entry = selection;
            activate(entry);
            // Only a local preset file closes the browser; a folder or a community card leaves it
            // open.
            if (entry.kind == 1) host.browser_close();
        }
        break;
    case KeyKind::backspace:
        if (!community_view && !folder.empty()) show_folder(folder.parent_path());
        break;
    case KeyKind::left:
        move_selection(-1);
        break;
    case KeyKind::right:
        move_selection(1);
        break;
    case KeyKind::up:
        move_selection(-step);
        break;
    case KeyKind::down:
        move_selection(step);
        break;
    case KeyKind::page_up:
        move_selection(-4 * step);
        break;
    case KeyKind::page_down:
        move_selection(4 * step);
        break;
    case KeyKind::home:
        // Relies on move_selection() clamping to the list, so Home and End need not know its
        // length.
        move_selection(-1'000'000);
        break;
    case KeyKind::end:
        move_selection(1'000'000);
        break;
    default:
        break;
    }
}

void BrowserModel::form_key(KeyEvent const& e) {
    int const n = fields();
    // -1 when the focus is not on a field, for example on a button. "field.2" gives 2.
    int f = -1;
    if (focus.size() == 7 && focus.compare(0, 6, "field.") == 0 && focus[6] >= '0' && focus[6] <= '9')
        f = focus[6] - '0';
    KeyEvent copy = e;
    if (e.code == KeyKind::tab) {
        if (n <= 0) return;
        // Wraps both ways: with 3 fields, Shift+Tab on field 0 gives (0 + 3 - 1) % 3 = 2. Without
        // a focused field, Tab goes to the first.
        int const next = f < 0 ? 0 : (e.shift ? (f + n - 1) % n : (f + 1) % n);
        focus_on("field." + std::to_string(next));
        return;
    }
    if (e.code == KeyKind::enter) {
        submit();
        return;
    }
    // Stands after Tab and Enter, so both work without a focused field and while the form is busy.
    if (f < 0 || f >= n || form_busy) return;
    if (f == 2 && tag_form(form)) {
        // backspace_tag() gets the first chance; when it declines, the key edits the text as
        // usual.
        if (e.code == KeyKind::backspace && backspace_tag()) {
            form_error.clear();
            return;
        }
        if (e.code == KeyKind::character && !e.command) {
            char const c = tag_byte(e.character);
            if (c == 0) return;
            copy.character = c;
        } else if (e.code == KeyKind::paste) {
            std::string kept;
            for (char const byte : e.text)
                if (char const c = tag_byte(static_cast<unsigned char>(byte))) kept += c;
            // Pasting "Warm Pad #2" keeps "warm pad "; pasting "123" keeps nothing and is ignored,
            // so it cannot replace selected text.
            if (kept.empty()) return;
            copy.text = kept;
        }
    }
    TextInput& field = form_fields[f];
    if (!field.key(copy)) return;
    form_error.clear();
    copy_out(field);
    ++changes;
}

// The sidebar is one column of positions: 0 to 4 are the community feeds, 5 and up the rows of
// tree(). With 3 rows the last position is 7.
void BrowserModel::sidebar_key(KeyEvent const& e) {
    std::vector<TreeRow> const rows = tree();
    int const last = static_cast<int>(rows.size()) + 4;
    int position = 0;
    if (community_view) {
        position = static_cast<int>(feed);
    } else {
        // An empty `folder` means the library root, whose row carries `library.path`.
        std::filesystem::path const here = folder.empty() ? library.path : folder;
        for (std::size_t i = 0; i < rows.size(); ++i)
            if (rows[i].path == here) position = 5 + static_cast<int>(i);
    }
    TreeRow const* const row =
        !community_view && position >= 5 ? &rows[static_cast<std::size_t>(position - 5)] : nullptr;
    switch (e.code) {
    case KeyKind::up:
    case KeyKind::down: {
        int const target = std::clamp(position + (e.code == KeyKind::up ? -1 : 1), 0, last);
        if (target <= 4) {
            show_feed(static_cast<community::Feed>(target));
            // key() comes here only with no form open, so this can only close a sheet that
            // show_feed() opened.
            close_form();
        } else {
            show_folder(rows[static_cast<std::size_t>(target - 5)].path);
        }
        // Set last, so the arrows stay in the sidebar whatever the calls above did to the flag.
        sidebar_focus = true;
        break;
    }
    case KeyKind::enter:
        sidebar_focus = false;
        move_selection(0);
        break;
    case KeyKind::right:
        if (row != nullptr && row->has_children && !row->expanded) toggle_folder(row->path);
        break;
    case KeyKind::left:
        if (row == nullptr) break;
        if (row->has_children && row->expanded) {
            // Left first collapses an open folder; on a closed one it moves to the parent.
            toggle_folder(row->path);
        } else if (row->depth >= 1) {
            show_folder(row->path.parent_path());
            sidebar_focus = true;
        }
        break;
    default:
        break;
    }
}

} // namespace velmorant::ui
