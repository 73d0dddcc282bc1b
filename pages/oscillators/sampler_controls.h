// The texts of a SAMPLER panel's own controls: the sample name fitted to its field and the root
// key as a note name with its octave. The controls themselves are built by OscPanel::build_sampler.
#pragma once

#include <string>
#include <string_view>

namespace velmorant::ui {

// `name` (the part of the reference after its last '/') fitted to a field `field_width` wide: whole
// when it fits, else cut before a whole UTF-8 character and followed by "...".
std::string fit_sample_name(std::string_view name, double field_width);

// "C4" for 60, "C-1" for 0, "G9" for 127.
std::string root_note_text(int key);

} // namespace velmorant::ui
