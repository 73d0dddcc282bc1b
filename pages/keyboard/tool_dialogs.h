// The ids by which the editor knows the performance tools' dialogs in its dialog slot: closing the
// freezer or the baker ends its engine side, and Escape on a tool dialog closes the tool.
#pragma once

#include <string_view>

namespace velmorant::ui {

inline constexpr const char* kToolsDialogId = "velm.tools.dialog";
inline constexpr const char* kFreezerDialogId = "velm.freezer.dialog";
inline constexpr const char* kBakerDialogId = "velm.baker.dialog";
inline constexpr const char* kPitchSettingsDialogId = "master.pitch.dialog";

// The tools dialog, the freezer or the baker: Escape closes them as CANCEL does.
inline bool is_tool_dialog(std::string_view id) {
    return id == kToolsDialogId || id == kFreezerDialogId || id == kBakerDialogId;
}

} // namespace velmorant::ui
