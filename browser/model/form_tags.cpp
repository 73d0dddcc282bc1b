/*
 * Turns typed text into a list of distinct tags in one pass, then checks their number and spelling
 * before handing the list over, so a caller never receives a partly valid one.
 */
#include "browser/model/form_tags.h"

#include <algorithm>
#include <utility>

#include "browser/preset_library.h"

namespace velmorant::ui {
namespace {

constexpr std::size_t kTagMinBytes = 2;
constexpr std::size_t kTagMaxBytes = 24;

bool valid_tag(std::string const& tag) {
    if (tag.size() < kTagMinBytes || tag.size() > kTagMaxBytes || tag.front() == '-') return false;
    return std::all_of(tag.begin(), tag.end(), [](char c) { return (c >= 'a' && c <= 'z') || c == '-'; });
}

} // namespace

std::string read_form_tags(std::string const& text, std::vector<std::string>* tags) {
    std::vector<std::string> list;
    // The space added to the text below closes the last tag: "Bass, #dark bass" gives bass and
    // dark.
    std::string current;
    // Lowered A to Z only: a host's locale must not change which tags a text holds.
    for (char const c : to_lower_copy(text + " ")) {
        if (!tag_separator(c)) {
            current.push_back(c);
            continue;
        }
        if (!current.empty() && std::find(list.begin(), list.end(), current) == list.end())
            list.push_back(current);
        current.clear();
    }
    // Checked after repeats are dropped, so six words with one repeated still pass.
    if (list.size() > kMaxTags) return "Use at most 5 tags.";
    for (std::string const& tag : list)
        if (!valid_tag(tag)) return "Tags are 2 to 24 lowercase letters or dashes.";
    if (tags != nullptr) *tags = std::move(list);
    return {};
}

} // namespace velmorant::ui
