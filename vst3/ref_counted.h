// The reference count of a class that implements its interface directly instead of deriving from
// FObject: the count starts at 1 (the creator's reference) and the object deletes itself, as a
// `Self`, when the last reference goes.
#pragma once

#include <atomic>

#include "vst3/base.h"

namespace Steinberg {

template <class Self, class Interface> class RefCounted : public Interface {
public:
    uint32 PLUGIN_API addRef() SMTG_OVERRIDE { return uint32(ref_count_.fetch_add(1) + 1); }
    uint32 PLUGIN_API release() SMTG_OVERRIDE {
        int32 const left = ref_count_.fetch_sub(1) - 1;
        if (left == 0) {
            delete static_cast<Self*>(this);
            return 0;
        }
        return uint32(left);
    }

protected:
    // Only `release` deletes, and it deletes a `Self`.
    ~RefCounted() = default;

private:
    std::atomic<int32> ref_count_{1};
};

} // namespace Steinberg
