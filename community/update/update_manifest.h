// Reading the update manifest: one small JSON object naming at most one update offer and at most one
// announcement, of which only what is newer than the running version, not skipped and not dismissed,
// and whose addresses are trusted, becomes a candidate message. Pure functions; any thread.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "community/json_read.h"
#include "community/service.h"
#include "community/update/update_message.h"

namespace velmorant::ui {

inline constexpr std::size_t kManifestMaxBytes = 65536;

// The candidates of `body`, in order: the update offer, then the announcement, each with its address
// fields set and no text or pictures yet. Empty for a body over 64 KiB, brackets nested deeper than
// 16, a string left open, text that is no JSON, or a "schema" not written exactly 1. The update needs
// a version newer than `current` and other than `skipped`, a safe download address and an allowed
// text address; the announcement an id newer than `dismissed` and an allowed text address. `site`
// gives the origin the text addresses must be on (null: the service setting as it is now).
std::vector<UpdateMessage> parse_update_manifest(const std::string& body, const std::string& current,
                                                 const std::string& skipped, const std::string& dismissed,
                                                 const community::ServiceSetting* site = nullptr);

// Three parts separated by ".", each 1 to 18 digits and without a leading 0 unless it is "0"; appends
// them to `parts` on success.
bool split_version(const std::string& version, std::vector<std::string>* parts);

// True when both versions are well formed and `candidate` is the larger, comparing part by part as
// numbers.
bool newer_version(const std::string& candidate, const std::string& current);

// True when `id` is a number of 1 to 18 digits without a leading 0 and `dismissed` is either no such
// number or a smaller one.
bool newer_announcement(const std::string& id, const std::string& dismissed);

// The value of the first member called `name`; null for a null value, a non-object or no such member.
// The community reader's own accessor, so the two namespaces never hold rival overloads.
using community::json_member;
// The text of a string value; otherwise empty.
std::string json_string(const community::JsonValue* value);
// The text of a number value written as 1 to 18 digits without a leading 0; otherwise empty (zero,
// negatives, fractions and exponents included).
std::string json_digit_string(const community::JsonValue* value);

} // namespace velmorant::ui
