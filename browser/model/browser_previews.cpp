// Ending a preview: what plays is silenced and a pending preview download is abandoned (its answer
// still fills the disk cache, but nothing plays).
#include "browser/model/browser_model.h"
#include "samples/preview_player.h"

namespace velmorant::ui {

void BrowserModel::stop_preview() {
    bool const abandoned = preview_pending != 0;
    preview_pending = 0;
    if (playing_card != 0 || !playing_file.empty()) {
        playing_card = 0;
        playing_file.clear();
        if (PreviewPlayer* const player = host.browser_preview()) player->publish(nullptr, false);
        ++changes;
    } else if (abandoned) {
        ++changes;
    }
}

} // namespace velmorant::ui
