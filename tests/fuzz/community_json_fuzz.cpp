// Feeds arbitrary bytes to the community answer reader: every answer comes from the network.
#include "community/json_read.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

namespace {

// Walks the whole tree the way the client's readers do, so a malformed tree cannot hide.
int depth_of(const velmorant::community::JsonValue& node, int depth) {
    if (depth > velmorant::community::kJsonMaxDepth + 1) std::abort();
    int deepest = depth;
    for (const auto& item : node.items) deepest = std::max(deepest, depth_of(item, depth + 1));
    return deepest;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace velmorant::community;
    const auto doc = parse_guard(reinterpret_cast<const char*>(data), size);
    if (doc) {
        depth_of(*doc, 1);
        json_text(doc.get(), "message", 1024);
        json_integer(doc.get(), "id", -1);
        json_true(json_member(doc.get(), "ok"));
    }
    return 0;
}
