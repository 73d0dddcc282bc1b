/*
 * Keeps the slots in a vector as long as the capacity, while fill_count_ marks how many leading
 * slots are in use. Adding copies into the slot at that count, and reading is bounded by it, so
 * stale events beyond it are out of reach.
 */
#include "vst3/event_list.h"

#include <algorithm>

namespace Steinberg::Vst {

EventList::EventList(int32 maxSize) {
    setMaxSize(maxSize);
}

void EventList::setMaxSize(int32 maxSize) {
    // Replaces the slots, so pointers from getEventByIndex do not survive this call; a negative
    // size gives capacity 0.
    events_.assign(size_t(std::max(maxSize, 0)), Event{});
    fill_count_ = 0;
}

Event* EventList::getEventByIndex(int32 index) {
    if (index < 0 || index >= fill_count_) return nullptr;
    return &events_[size_t(index)];
}

tresult PLUGIN_API EventList::getEvent(int32 index, Event& e) {
    if (index < 0 || index >= fill_count_) return kInvalidArgument;
    e = events_[size_t(index)];
    return kResultTrue;
}

tresult PLUGIN_API EventList::addEvent(Event& e) {
    if (fill_count_ >= getMaxSize()) return kOutOfMemory;
    events_[size_t(fill_count_++)] = e;
    return kResultTrue;
}

tresult PLUGIN_API EventList::queryInterface(const TUID _iid, void** obj) {
    QUERY_INTERFACE(_iid, obj, FUnknown::iid, IEventList)
    QUERY_INTERFACE(_iid, obj, IEventList::iid, IEventList)
    *obj = nullptr;
    return kNoInterface;
}

} // namespace Steinberg::Vst
