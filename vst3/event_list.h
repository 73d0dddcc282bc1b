// An IEventList of fixed capacity: storage is reserved up front, so adding and reading events
// allocate nothing and may run on the audio thread.
#pragma once

#include <vector>

#include "vst3/events.h"
#include "vst3/ref_counted.h"

namespace Steinberg::Vst {

class EventList : public RefCounted<EventList, IEventList> {
public:
    explicit EventList(int32 maxSize = 50);
    virtual ~EventList() = default;
    EventList(const EventList&) = delete;
    EventList& operator=(const EventList&) = delete;

    void setMaxSize(int32 maxSize);
    int32 getMaxSize() const { return int32(events_.size()); }
    void clear() { fill_count_ = 0; }
    Event* getEventByIndex(int32 index);

    int32 PLUGIN_API getEventCount() SMTG_OVERRIDE { return fill_count_; }
    tresult PLUGIN_API getEvent(int32 index, Event& e) SMTG_OVERRIDE;
    // kOutOfMemory once the capacity is reached.
    tresult PLUGIN_API addEvent(Event& e) SMTG_OVERRIDE;

    tresult PLUGIN_API queryInterface(const TUID _iid, void** obj) SMTG_OVERRIDE;

private:
    std::vector<Event> events_;
    int32 fill_count_ = 0;
};

} // namespace Steinberg::Vst
