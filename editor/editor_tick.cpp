// The editor's tick: one step of the editor clock on the editor thread.
#include "editor/editor.h"

namespace velmorant::ui {

void Editor::tick(double now) {
    now_ = now;
    // Actions queued during event handling may queue more; those wait for the next tick.
    std::vector<std::function<void()>> actions;
    actions.swap(deferred_);
    for (auto& action : actions) action();
    flush_edits();
    if (browser_model_) browser_model_->tick(now);
    if (rebuild_requested_) rebuild();
    step_page_motion(now);
}

} // namespace velmorant::ui
