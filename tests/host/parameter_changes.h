// A host's parameter changes for one block: queues of (sample offset, normalised value) points,
// with their storage reserved up front so neither the test nor a plug-in adding output points
// from process makes anything allocate.
#pragma once

#include <array>
#include <vector>

#include "tests/host/host_object.h"
#include "vst3/processor.h"

namespace velmorant::test {

class ParamValueQueue : public Steinberg::Vst::IParamValueQueue {
public:
    // Room for a dense automation ramp, so a test can go past what a plug-in reads of a block.
    static constexpr int kMaxPoints = 512;

    ParamValueQueue() = default;
    virtual ~ParamValueQueue() = default;

    void reset(Steinberg::Vst::ParamID id) {
        id_ = id;
        count_ = 0;
        failing_point_ = -1;
    }
    // getPoint answers kResultFalse for this point from now on, as a faulty host would.
    void fail_point(Steinberg::int32 index) { failing_point_ = index; }
    // The value of a point known to be there.
    Steinberg::Vst::ParamValue value_at(Steinberg::int32 index) const { return points_[size_t(index)].value; }

    Steinberg::Vst::ParamID PLUGIN_API getParameterId() override { return id_; }
    Steinberg::int32 PLUGIN_API getPointCount() override { return count_; }
    Steinberg::tresult PLUGIN_API getPoint(Steinberg::int32 index, Steinberg::int32& sampleOffset,
                                           Steinberg::Vst::ParamValue& value) override {
        if (index < 0 || index >= count_) return Steinberg::kInvalidArgument;
        if (index == failing_point_) return Steinberg::kResultFalse;
        sampleOffset = points_[size_t(index)].offset;
        value = points_[size_t(index)].value;
        return Steinberg::kResultTrue;
    }
    // Points stay sorted by offset; a point at an offset already present replaces it.
    Steinberg::tresult PLUGIN_API addPoint(Steinberg::int32 sampleOffset, Steinberg::Vst::ParamValue value,
                                           Steinberg::int32& index) override {
        Steinberg::int32 at = count_;
        while (at > 0 && points_[size_t(at - 1)].offset > sampleOffset) --at;
        if (at > 0 && points_[size_t(at - 1)].offset == sampleOffset) {
            points_[size_t(at - 1)].value = value;
            index = at - 1;
            return Steinberg::kResultTrue;
        }
        if (count_ >= kMaxPoints) return Steinberg::kResultFalse;
        for (Steinberg::int32 i = count_; i > at; --i) points_[size_t(i)] = points_[size_t(i - 1)];
        points_[size_t(at)] = {sampleOffset, value};
        ++count_;
        index = at;
        return Steinberg::kResultTrue;
    }

    Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID _iid, void** obj) override {
        QUERY_INTERFACE(_iid, obj, Steinberg::FUnknown::iid, Steinberg::Vst::IParamValueQueue)
        QUERY_INTERFACE(_iid, obj, Steinberg::Vst::IParamValueQueue::iid, Steinberg::Vst::IParamValueQueue)
        *obj = nullptr;
        return Steinberg::kNoInterface;
    }
    Steinberg::uint32 PLUGIN_API addRef() override { return refs_.add(); }
    Steinberg::uint32 PLUGIN_API release() override { return refs_.remove(); }

private:
    struct Point {
        Steinberg::int32 offset;
        Steinberg::Vst::ParamValue value;
    };
    Steinberg::Vst::ParamID id_ = 0;
    Steinberg::int32 count_ = 0;
    Steinberg::int32 failing_point_ = -1;
    std::array<Point, kMaxPoints> points_{};
    HostRefCount refs_;
};

class ParameterChanges : public Steinberg::Vst::IParameterChanges {
public:
    explicit ParameterChanges(int max_parameters = 64) : queues_(size_t(max_parameters)) {}
    virtual ~ParameterChanges() = default;
    ParameterChanges(const ParameterChanges&) = delete;
    ParameterChanges& operator=(const ParameterChanges&) = delete;

    void clear() { used_ = 0; }
    // The queue of a parameter, made when missing; null when every queue is in use.
    ParamValueQueue* queue_for(Steinberg::Vst::ParamID id) {
        Steinberg::int32 index = 0;
        return static_cast<ParamValueQueue*>(addParameterData(id, index));
    }
    // The queue of a parameter in this block; null when it has none.
    ParamValueQueue* find(Steinberg::Vst::ParamID id) {
        for (Steinberg::int32 i = 0; i < used_; ++i)
            if (queues_[size_t(i)].getParameterId() == id) return &queues_[size_t(i)];
        return nullptr;
    }
    // The last value given for a parameter in this block, when there is one.
    bool last_value(Steinberg::Vst::ParamID id, Steinberg::Vst::ParamValue& value) {
        ParamValueQueue* queue = find(id);
        if (queue == nullptr || queue->getPointCount() == 0) return false;
        Steinberg::int32 offset = 0;
        return queue->getPoint(queue->getPointCount() - 1, offset, value) == Steinberg::kResultTrue;
    }

    Steinberg::int32 PLUGIN_API getParameterCount() override { return used_; }
    Steinberg::Vst::IParamValueQueue* PLUGIN_API getParameterData(Steinberg::int32 index) override {
        if (index < 0 || index >= used_) return nullptr;
        return &queues_[size_t(index)];
    }
    Steinberg::Vst::IParamValueQueue* PLUGIN_API addParameterData(const Steinberg::Vst::ParamID& id,
                                                                  Steinberg::int32& index) override {
        for (Steinberg::int32 i = 0; i < used_; ++i) {
            if (queues_[size_t(i)].getParameterId() == id) {
                index = i;
                return &queues_[size_t(i)];
            }
        }
        if (used_ >= Steinberg::int32(queues_.size())) return nullptr;
        queues_[size_t(used_)].reset(id);
        index = used_;
        return &queues_[size_t(used_++)];
    }

    Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID _iid, void** obj) override {
        QUERY_INTERFACE(_iid, obj, Steinberg::FUnknown::iid, Steinberg::Vst::IParameterChanges)
        QUERY_INTERFACE(_iid, obj, Steinberg::Vst::IParameterChanges::iid, Steinberg::Vst::IParameterChanges)
        *obj = nullptr;
        return Steinberg::kNoInterface;
    }
    Steinberg::uint32 PLUGIN_API addRef() override { return refs_.add(); }
    Steinberg::uint32 PLUGIN_API release() override { return refs_.remove(); }

private:
    std::vector<ParamValueQueue> queues_;
    Steinberg::int32 used_ = 0;
    HostRefCount refs_;
};

} // namespace velmorant::test
