// The pieces the browser's page builders share: a plain aligned label, a chip appended to a grid,
// and the message block (title, body with a clickable address, optional button) that stands in the
// main area when there is nothing to list.
#pragma once

#include "browser/model/browser_model.h"
#include "browser/ui/chip.h"
#include "browser/ui/grid.h"
#include "browser/ui/label.h"

#include <cstdint>
#include <functional>
#include <string>

namespace velmorant::ui {

// Appends a label without a link; the caller sets its Rect.
Label& add_aligned_label(Component& parent, const std::string& text, int size, bool bold, int tone,
                         std::uint8_t align);

// Appends a chip to the grid's children only: the caller decides whether it becomes an item.
Chip& add_action_chip(Grid& grid, const char* label, std::function<void()> action, Look look);

// Three full-width items: the title (120 px), the body (20 px, its address opens in the user's web
// browser) and, when `button` is not null, a primary chip "browser.message_action" (34 px).
void add_message(Grid& grid, BrowserModel& model, const std::string& title, const std::string& body,
                 const char* button, std::function<void()> action);

} // namespace velmorant::ui
