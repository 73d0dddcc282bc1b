/*
 * Keeps the open form and the opening and closing times against a clock set by tick(), so a stamp
 * holds the time of the last tick. escape() moves the open form into closing_form, and tick()
 * clears that once the closing time is over.
 */
#include "browser/ui/browser_model.h"

#include <utility>

namespace velmorant::ui {

namespace {
constexpr double kFormCloseSeconds = 0.16;
} // namespace

BrowserModel::BrowserModel(BrowserHost& browser_host,
                           std::shared_ptr<community::Transport> community_transport, std::string url,
                           std::filesystem::path config)
    : host(browser_host), transport(std::move(community_transport)), community_url(std::move(url)),
      config_dir(std::move(config)) {}

void BrowserModel::open() {
    opened_at = clock;
    closed_at = -1.0;
}

void BrowserModel::closed() {
    closed_at = clock;
}

void BrowserModel::tick(double now) {
    clock = now;
    if (closing_form != Form::none && now - form_closed_at >= kFormCloseSeconds) closing_form = Form::none;
}

void BrowserModel::step_preset(int) {}

// Returns false and changes nothing when no form is open.
bool BrowserModel::escape() {
    if (form == Form::none) return false;
    closing_form = form;
    form_closed_at = clock;
    form = Form::none;
    return true;
}

void BrowserModel::open_form(Form which, long long) {
    form = which;
    ++model_revision;
}

} // namespace velmorant::ui
