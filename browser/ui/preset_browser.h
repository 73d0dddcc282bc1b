// The preset browser page: one component over the whole editor window that holds every widget of
// the browser. It is built once from the model and never updated in place: the editor replaces it
// whenever the model's change count plus its client's generation moves away from `stamp`.
// Editor thread only.
#pragma once

#include "browser/model/browser_model.h"
#include "browser/ui/chip.h"
#include "editor/editor_model.h"
#include "widgets/component.h"

#include <cstdint>
#include <functional>
#include <string>

namespace velmorant::ui {

class PresetBrowser : public Component {
public:
    // Builds the whole page: header, sidebar, the detail panel of a selected card, the main area,
    // the form sheet while one is open or closing, and the toast, in that order.
    PresetBrowser(EditorModel& editor, BrowserModel& model, Size size);
    ~PresetBrowser() override;

    EditorModel& editor; // handed to the scroll views, which keep their offsets in its choices
    BrowserModel& model;
    Rect content; // the browser card: (18, 18, W - 36, H - 36)
    Rect main;    // the main area without the detail panel: (266, 88, W - 296, H - 118)
    int stamp;    // the model's changes plus its client's generation at build time

    // The blurred editor behind, the dimming, the card with its shadow, tints and outline, the
    // divider and the title with its bar; children paint themselves afterwards.
    void paint(const Painter& painter) override;
    // The stamp and the hovered flag; the children hash everything else.
    void hash(Hash& h) const override;
    bool interactive() const override { return true; }
    // The page takes every press so nothing reaches the editor behind it, but its background is no
    // control: no hand over it.
    bool pointer_cursor(double, double) const override { return false; }
    // Presses no child took: a primary press outside the card closes the browser; any other drops
    // the text focus unless a form is open. Always taken.
    bool press(const MouseEvent& event) override;
    // Wheel turns never reach the editor behind the page.
    bool wheel(const WheelEvent&) override { return true; }

    // The key under which the renderer keeps the blurred backdrop: the patch name and the page size,
    // so the editor behind is blurred again only when one of them changes.
    std::uint64_t backdrop_key() const;

    void build_header();
    void build_sidebar();
    void build_main(const Rect& area);
    void build_detail(const Rect& area, const community::Card& card);
    void build_form();
    void build_toast();

private:
    // Appends a header chip with the id "browser." + name right-aligned at `edge`, then moves the
    // edge left past it and an 8 px gap.
    Chip& add_header_chip(const std::string& name, std::string label, std::function<void()> action, Look look,
                          std::string icon, double width, double& edge);
};

} // namespace velmorant::ui
