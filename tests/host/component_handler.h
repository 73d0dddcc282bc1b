// A host's component handler that records every call a plug-in makes, in order, with the thread
// that made it, and answers the second handler interface too.
#pragma once

#include <mutex>
#include <thread>
#include <vector>

#include "tests/host/host_object.h"
#include "vst3/controller.h"

namespace velmorant::test {

// One logged callback. Fields that a kind does not use keep their zero defaults, so an expected
// entry can be written short: {HandlerCall::Begin, 5} equals what beginEdit(5) records.
struct HandlerCall {
    enum Kind { Begin, Perform, End, Restart, Dirty, OpenEditor, StartGroup, FinishGroup };
    Kind kind;
    Steinberg::Vst::ParamID id = 0;
    Steinberg::Vst::ParamValue value = 0;
    // Holds the restartComponent flags, or the state for Dirty.
    Steinberg::int32 flags = 0;

    // Compares all four fields, value exactly, with no tolerance for rounding.
    bool operator==(const HandlerCall&) const = default;
};

class RecordingComponentHandler : public Steinberg::Vst::IComponentHandler,
                                  public Steinberg::Vst::IComponentHandler2 {
public:
    RecordingComponentHandler() = default;
    virtual ~RecordingComponentHandler() = default;

    // Returns a copy, which later calls do not change. calls and threads lock separately, so a
    // call arriving between them can leave the second list longer; match them by index once the
    // plug-in is quiet.
    std::vector<HandlerCall> calls() const;
    // The thread of each recorded call, in the same order.
    std::vector<std::thread::id> threads() const;
    void clear();
    int held() const { return refs_.held(); }

    Steinberg::tresult PLUGIN_API beginEdit(Steinberg::Vst::ParamID id) override;
    Steinberg::tresult PLUGIN_API performEdit(Steinberg::Vst::ParamID id,
                                              Steinberg::Vst::ParamValue value) override;
    Steinberg::tresult PLUGIN_API endEdit(Steinberg::Vst::ParamID id) override;
    Steinberg::tresult PLUGIN_API restartComponent(Steinberg::int32 flags) override;

    Steinberg::tresult PLUGIN_API setDirty(Steinberg::TBool state) override;
    Steinberg::tresult PLUGIN_API requestOpenEditor(Steinberg::FIDString name) override;
    Steinberg::tresult PLUGIN_API startGroupEdit() override;
    Steinberg::tresult PLUGIN_API finishGroupEdit() override;

    Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID _iid, void** obj) override;
    Steinberg::uint32 PLUGIN_API addRef() override { return refs_.add(); }
    // Only hands back the count's answer; the object is not deleted here, so its lifetime stays
    // with whoever created it.
    Steinberg::uint32 PLUGIN_API release() override { return refs_.remove(); }

private:
    void record(HandlerCall call);

    // Mutable so that the const readers can lock it too.
    mutable std::mutex mutex_;
    std::vector<HandlerCall> calls_;
    std::vector<std::thread::id> threads_;
    HostRefCount refs_;
};

} // namespace velmorant::test
