// The tags typed into the share, edit and share-copy forms: the text split at spaces, commas and
// "#", lowered, repeats dropped, then checked as a whole.
#pragma once

#include <string>
#include <vector>

namespace velmorant::ui {

inline constexpr std::size_t kMaxTags = 5;

// Empty and `tags` filled in order of first appearance (possibly none) when the text is usable;
// otherwise the sentence to show, and `tags` is left as it was.
std::string read_form_tags(std::string const& text, std::vector<std::string>* tags);

// A separator between tags.
inline bool tag_separator(char c) {
    return c == ' ' || c == ',' || c == '#';
}

} // namespace velmorant::ui
