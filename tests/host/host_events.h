// A host's input events for one block, in storage reserved up front: adding and reading events
// allocate nothing, so allocation-guard tests see only what the plug-in itself asks for.
#pragma once

#include <vector>

#include "tests/host/host_object.h"
#include "vst3/events.h"

namespace velmorant::test {

class HostEvents : public Steinberg::Vst::IEventList {
public:
    explicit HostEvents(int capacity = 1024) : events_(size_t(capacity)) {}
    virtual ~HostEvents() = default;
    HostEvents(const HostEvents&) = delete;
    HostEvents& operator=(const HostEvents&) = delete;

    void clear() { count_ = 0; }

    Steinberg::int32 PLUGIN_API getEventCount() override { return count_; }
    Steinberg::tresult PLUGIN_API getEvent(Steinberg::int32 index, Steinberg::Vst::Event& e) override {
        if (index < 0 || index >= count_) return Steinberg::kInvalidArgument;
        e = events_[size_t(index)];
        return Steinberg::kResultTrue;
    }
    // kOutOfMemory once the capacity is reached, as a host's fixed list answers.
    Steinberg::tresult PLUGIN_API addEvent(Steinberg::Vst::Event& e) override {
        if (count_ >= Steinberg::int32(events_.size())) return Steinberg::kOutOfMemory;
        events_[size_t(count_++)] = e;
        return Steinberg::kResultTrue;
    }

    Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID _iid, void** obj) override {
        QUERY_INTERFACE(_iid, obj, Steinberg::FUnknown::iid, Steinberg::Vst::IEventList)
        QUERY_INTERFACE(_iid, obj, Steinberg::Vst::IEventList::iid, Steinberg::Vst::IEventList)
        *obj = nullptr;
        return Steinberg::kNoInterface;
    }
    Steinberg::uint32 PLUGIN_API addRef() override { return refs_.add(); }
    Steinberg::uint32 PLUGIN_API release() override { return refs_.remove(); }

private:
    std::vector<Steinberg::Vst::Event> events_;
    Steinberg::int32 count_ = 0;
    HostRefCount refs_;
};

} // namespace velmorant::test
