/*
 * Turns each handler callback into one HandlerCall and answers kResultOk, so a plug-in under test
 * sees a host that accepts every edit. The callbacks do no locking of their own: they go through
 * record, which shares one mutex with the readers and clear. A test can therefore read the log
 * while another thread is still calling.
 */
#include "tests/host/component_handler.h"

namespace velmorant::test {

using namespace Steinberg;

std::vector<HandlerCall> RecordingComponentHandler::calls() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return calls_;
}

std::vector<std::thread::id> RecordingComponentHandler::threads() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return threads_;
}

void RecordingComponentHandler::clear() {
    std::lock_guard<std::mutex> lock(mutex_);
    calls_.clear();
    threads_.clear();
}

void RecordingComponentHandler::record(HandlerCall call) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Both appends happen under one lock, so index i in calls_ and threads_ stays the same call
    // even when two threads report at once.
    calls_.push_back(call);
    threads_.push_back(std::this_thread::get_id());
}

tresult PLUGIN_API RecordingComponentHandler::beginEdit(Vst::ParamID id) {
    record({HandlerCall::Begin, id});
    return kResultOk;
}

tresult PLUGIN_API RecordingComponentHandler::performEdit(Vst::ParamID id, Vst::ParamValue value) {
    record({HandlerCall::Perform, id, value});
    return kResultOk;
}

tresult PLUGIN_API RecordingComponentHandler::endEdit(Vst::ParamID id) {
    record({HandlerCall::End, id});
    return kResultOk;
}

tresult PLUGIN_API RecordingComponentHandler::restartComponent(int32 flags) {
    record({HandlerCall::Restart, 0, 0, flags});
    return kResultOk;
}

tresult PLUGIN_API RecordingComponentHandler::setDirty(TBool state) {
    // The dirty state travels in flags, so setDirty(1) is logged as {Dirty, 0, 0, 1}.
    record({HandlerCall::Dirty, 0, 0, state});
    return kResultOk;
}

tresult PLUGIN_API RecordingComponentHandler::requestOpenEditor(FIDString) {
    record({HandlerCall::OpenEditor});
    return kResultOk;
}

tresult PLUGIN_API RecordingComponentHandler::startGroupEdit() {
    record({HandlerCall::StartGroup});
    return kResultOk;
}

tresult PLUGIN_API RecordingComponentHandler::finishGroupEdit() {
    record({HandlerCall::FinishGroup});
    return kResultOk;
}

tresult PLUGIN_API RecordingComponentHandler::queryInterface(const TUID _iid, void** obj) {
    // FUnknown is reachable through both bases, so the cast names IComponentHandler to settle
    // which one answers.
    QUERY_INTERFACE(_iid, obj, FUnknown::iid, Vst::IComponentHandler)
    QUERY_INTERFACE(_iid, obj, Vst::IComponentHandler::iid, Vst::IComponentHandler)
    QUERY_INTERFACE(_iid, obj, Vst::IComponentHandler2::iid, Vst::IComponentHandler2)
    *obj = nullptr;
    return kNoInterface;
}

} // namespace velmorant::test
