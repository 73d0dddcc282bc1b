#include "vst3/fobject.h"

namespace Steinberg {

tresult PLUGIN_API FObject::queryInterface(const TUID _iid, void** obj) {
    QUERY_INTERFACE(_iid, obj, FUnknown::iid, FUnknown)
    QUERY_INTERFACE(_iid, obj, FObject::iid, FObject)
    *obj = nullptr;
    return kNoInterface;
}

uint32 PLUGIN_API FObject::addRef() {
    return uint32(ref_count_.fetch_add(1, std::memory_order_relaxed) + 1);
}

uint32 PLUGIN_API FObject::release() {
    int32 left = ref_count_.fetch_sub(1, std::memory_order_acq_rel) - 1;
    if (left == 0) {
        // Deleting a counted object a second time would be a host fault; keep it from looping.
        ref_count_.store(-1000, std::memory_order_relaxed);
        delete this;
        return 0;
    }
    return uint32(left);
}

} // namespace Steinberg
