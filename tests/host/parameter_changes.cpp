/*
 * Holds a block's parameter changes as a host passes them to process: one queue for each changed
 * parameter, with its points sorted by sample offset. The queues are made up front and handed out
 * in order of first use; the first used_ of them are live, and the rest wait with whatever they
 * last held.
 */
#include "tests/host/parameter_changes.h"

namespace velmorant::test {

using namespace Steinberg;
using namespace Steinberg::Vst;

void ParamValueQueue::reset(ParamID id) {
    id_ = id;
    // Old points stay in the array but can't be reached, since access is checked against count_.
    count_ = 0;
}

tresult PLUGIN_API ParamValueQueue::getPoint(int32 index, int32& sampleOffset, ParamValue& value) {
    if (index < 0 || index >= count_) return kInvalidArgument;
    sampleOffset = points_[size_t(index)].offset;
    value = points_[size_t(index)].value;
    return kResultTrue;
}

// Keeps offsets ascending and unique. With points at 0 and 100, adding 50 stops at index 1, moves
// 100 to index 2 and returns 1. Adding 100 again only replaces its value, which works even in a
// full queue.
tresult PLUGIN_API ParamValueQueue::addPoint(int32 sampleOffset, ParamValue value, int32& index) {
    int32 at = 0;
    while (at < count_ && points_[size_t(at)].offset < sampleOffset) ++at;
    if (at < count_ && points_[size_t(at)].offset == sampleOffset) {
        points_[size_t(at)].value = value;
        index = at;
        return kResultTrue;
    }
    if (count_ >= kMaxPoints) return kResultFalse;
    for (int32 i = count_; i > at; --i) points_[size_t(i)] = points_[size_t(i - 1)];
    points_[size_t(at)] = {sampleOffset, value};
    ++count_;
    index = at;
    return kResultTrue;
}

tresult PLUGIN_API ParamValueQueue::queryInterface(const TUID _iid, void** obj) {
    QUERY_INTERFACE(_iid, obj, FUnknown::iid, IParamValueQueue)
    QUERY_INTERFACE(_iid, obj, IParamValueQueue::iid, IParamValueQueue)
    *obj = nullptr;
    return kNoInterface;
}

ParameterChanges::ParameterChanges(int max_parameters) : queues_(size_t(max_parameters)) {}

ParamValueQueue* ParameterChanges::queue_for(ParamID id) {
    int32 index = 0;
    return static_cast<ParamValueQueue*>(addParameterData(id, index));
}

// Points are sorted, so the last one is the latest in the block. A queue without points counts as
// no value.
bool ParameterChanges::last_value(ParamID id, ParamValue& value) {
    for (int32 i = 0; i < used_; ++i) {
        ParamValueQueue& queue = queues_[size_t(i)];
        if (queue.getParameterId() != id || queue.getPointCount() == 0) continue;
        int32 offset = 0;
        return queue.getPoint(queue.getPointCount() - 1, offset, value) == kResultTrue;
    }
    return false;
}

IParamValueQueue* PLUGIN_API ParameterChanges::getParameterData(int32 index) {
    if (index < 0 || index >= used_) return nullptr;
    return &queues_[size_t(index)];
}

IParamValueQueue* PLUGIN_API ParameterChanges::addParameterData(const ParamID& id, int32& index) {
    for (int32 i = 0; i < used_; ++i) {
        if (queues_[size_t(i)].getParameterId() == id) {
            index = i;
            return &queues_[size_t(i)];
        }
    }
    // With all queues taken a new id gets null, and queue_for passes that on to its caller.
    if (used_ >= int32(queues_.size())) return nullptr;
    queues_[size_t(used_)].reset(id);
    index = used_;
    return &queues_[size_t(used_++)];
}

tresult PLUGIN_API ParameterChanges::queryInterface(const TUID _iid, void** obj) {
    QUERY_INTERFACE(_iid, obj, FUnknown::iid, IParameterChanges)
    QUERY_INTERFACE(_iid, obj, IParameterChanges::iid, IParameterChanges)
    *obj = nullptr;
    return kNoInterface;
}

} // namespace velmorant::test
