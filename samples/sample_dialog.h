// The dialog in which the user picks the WAV file a SAMPLER oscillator plays: the sample folder as a
// tree of folders and ".wav" files in a scrolling list, with REFRESH, NO SAMPLE and CANCEL. It never
// changes the patch itself: a choice is one sample edit sent through the editor. A folder toggle or
// REFRESH asks the editor to build the dialog again on its next tick (which rescans the folder);
// a choice, NO SAMPLE and CANCEL ask it to close the dialog. Editor thread only; the folder is
// scanned synchronously in the constructor.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "samples/sample_folder.h"
#include "widgets/component.h"
#include "widgets/scroll_view.h"

namespace velmorant::ui {

class EditorModel;

inline constexpr const char* kNoSettingsFolderText = "No settings folder on this system";
inline constexpr const char* kSamplePathTooLong = "That file's path in the sample folder is too long.";
inline constexpr const char* kSampleUnreadable =
    "Can't read that file: PCM or float WAV, mono or stereo, up to 64 MB.";

// Shortens UTF-8 text to what fits `width` at font `size` (about 0.66 × size per byte, never fewer
// than 4 bytes), with "..." where the cut is: at the end, or at the start when `keep_end`. A cut
// never splits a character.
std::string ellipsize(const std::string& text, bool keep_end, double width, double size);

// One folder or file of the list.
class SampleRow : public Component {
public:
    std::string name; // folder name, or file name with its extension
    int depth = 0;    // nesting level, 0 at the top of the sample folder
    bool folder = false;
    // Folder: open when the list was built; file: the dialog's oscillator plays it.
    std::function<bool()> marked;
    // Folder: open or close it; file: choose it.
    std::function<void(const MouseEvent&)> action;

    ~SampleRow() override;
    void paint(const Painter& painter) override;
    void hash(Hash& h) const override;
    bool interactive() const override { return true; }
    // Only the primary button.
    bool press(const MouseEvent& event) override;
};

// The scrolling list of rows, 28 high each; its offset is the choice "scroll.samples".
class SampleList : public ScrollView {
public:
    std::vector<SampleRow*> rows; // the children, in order

    explicit SampleList(EditorModel& editor);
    ~SampleList() override;
    double content_length() const override;
    void place_content(const Rect& content) override;
};

class SampleDialog : public Modal {
public:
    EditorModel& model;
    int oscillator;
    std::string message; // the error line; kept when the editor builds the dialog again
    std::string folder_text;
    bool empty = true; // the sample folder holds neither folders nor files
    Rect panel;
    Rect list_rect;

    SampleDialog(EditorModel& editor, int oscillator_slot, Size window, std::string error_line);
    ~SampleDialog() override;
    void paint(const Painter& painter) override;
    void hash(Hash& h) const override;
    bool interactive() const override { return true; }
    // A press no child takes is swallowed: it never closes the dialog.
    bool press(const MouseEvent&) override { return true; }

    // Sets the oscillator's sample to that file when it loads; else leaves an error line.
    void choose(const std::filesystem::path& file);

private:
    void add_rows(SampleList& list, const SampleFolder& folder, int depth);
};

} // namespace velmorant::ui
