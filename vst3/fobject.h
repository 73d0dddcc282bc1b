// The reference-counted base object of the helper classes: the count starts at 1 (the creator's
// reference) and the object deletes itself when the last reference goes.
#pragma once

#include <atomic>

#include "vst3/base.h"

namespace Steinberg {

class FObject : public FUnknown {
public:
    FObject() = default;
    FObject(const FObject&) : FObject() {}
    FObject& operator=(const FObject&) { return *this; }
    virtual ~FObject() = default;

    tresult PLUGIN_API queryInterface(const TUID _iid, void** obj) SMTG_OVERRIDE;
    uint32 PLUGIN_API addRef() SMTG_OVERRIDE;
    uint32 PLUGIN_API release() SMTG_OVERRIDE;

    int32 getRefCount() const { return ref_count_.load(std::memory_order_relaxed); }
    FUnknown* unknownCast() { return this; }

    static const FUID iid;

private:
    std::atomic<int32> ref_count_{1};
};
DECLARE_CLASS_IID(FObject, 0xDE41E9E8, 0x4E1540AA, 0xAF4E25E7, 0xB0E1C13E)

} // namespace Steinberg
