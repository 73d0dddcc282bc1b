// A host's parameter changes for one block: queues of (sample offset, normalised value) points,
// with their storage reserved up front so a plug-in can add output points from process without
// the test allocating on its behalf.
#pragma once

#include <array>
#include <vector>

#include "tests/host/host_object.h"
#include "vst3/processor.h"

namespace velmorant::test {

class ParamValueQueue : public Steinberg::Vst::IParamValueQueue {
public:
    static constexpr int kMaxPoints = 64;

    ParamValueQueue() = default;
    virtual ~ParamValueQueue() = default;

    void reset(Steinberg::Vst::ParamID id);

    Steinberg::Vst::ParamID PLUGIN_API getParameterId() override { return id_; }
    Steinberg::int32 PLUGIN_API getPointCount() override { return count_; }
    Steinberg::tresult PLUGIN_API getPoint(Steinberg::int32 index, Steinberg::int32& sampleOffset,
                                           Steinberg::Vst::ParamValue& value) override;
    // Points stay sorted by offset; a point at an offset already present replaces it.
    Steinberg::tresult PLUGIN_API addPoint(Steinberg::int32 sampleOffset, Steinberg::Vst::ParamValue value,
                                           Steinberg::int32& index) override;

    Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID _iid, void** obj) override;
    Steinberg::uint32 PLUGIN_API addRef() override { return refs_.add(); }
    Steinberg::uint32 PLUGIN_API release() override { return refs_.remove(); }

private:
    struct Point {
        Steinberg::int32 offset;
        Steinberg::Vst::ParamValue value;
    };
    Steinberg::Vst::ParamID id_ = 0;
    Steinberg::int32 count_ = 0;
    std::array<Point, kMaxPoints> points_{};
    HostRefCount refs_;
};

class ParameterChanges : public Steinberg::Vst::IParameterChanges {
public:
    explicit ParameterChanges(int max_parameters = 64);
    virtual ~ParameterChanges() = default;

    void clear() { used_ = 0; }
    // The queue of a parameter, made when missing; null when every queue is in use.
    ParamValueQueue* queue_for(Steinberg::Vst::ParamID id);
    // The last value given for a parameter in this block, when there is one.
    bool last_value(Steinberg::Vst::ParamID id, Steinberg::Vst::ParamValue& value);

    Steinberg::int32 PLUGIN_API getParameterCount() override { return used_; }
    Steinberg::Vst::IParamValueQueue* PLUGIN_API getParameterData(Steinberg::int32 index) override;
    Steinberg::Vst::IParamValueQueue* PLUGIN_API addParameterData(const Steinberg::Vst::ParamID& id,
                                                                  Steinberg::int32& index) override;

    Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID _iid, void** obj) override;
    Steinberg::uint32 PLUGIN_API addRef() override { return refs_.add(); }
    Steinberg::uint32 PLUGIN_API release() override { return refs_.remove(); }

private:
    std::vector<ParamValueQueue> queues_;
    Steinberg::int32 used_ = 0;
    HostRefCount refs_;
};

} // namespace velmorant::test
