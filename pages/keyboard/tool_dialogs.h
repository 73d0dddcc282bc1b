// The ids by which the editor knows the performance tools' dialogs in its dialog slot: closing the
// freezer or the baker ends its engine side, and Escape on a tool dialog closes the tool.
#pragma once

namespace velmorant::ui {

inline constexpr const char* kToolsDialogId = "velm.tools.dialog";
inline constexpr const char* kFreezerDialogId = "velm.freezer.dialog";
inline constexpr const char* kBakerDialogId = "velm.baker.dialog";
inline constexpr const char* kPitchSettingsDialogId = "master.pitch.dialog";

} // namespace velmorant::ui
