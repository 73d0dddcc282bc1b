// Interned texts for patch names and authors: a patch holds them as bare pointers, so it stays a
// plain value that can be copied byte-wise between threads.
#pragma once

#include <string_view>

namespace velmorant::fxp::detail {

// Returns a zero-terminated copy of `text` that stays valid and unchanged until the process ends;
// equal texts give the same pointer. Safe from any thread (one process-wide lock); not for the
// audio thread, since a new text allocates.
const char* stable_name(std::string_view text);

} // namespace velmorant::fxp::detail
