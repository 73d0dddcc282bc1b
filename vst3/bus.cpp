/*
 * Copies a bus's name, type and flags into the host's BusInfo. The event and audio overrides write
 * their channel count first, then run the base getInfo and return its result.
 */
#include "vst3/bus.h"

#include "vst3/ustring.h"

namespace Steinberg::Vst {

Bus::Bus(const TChar* busName, BusType type, int32 busFlags) : busType(type), flags(busFlags) {
    UString(name, 128).assign(busName);
}

void Bus::setName(const TChar* newName) {
    UString(name, 128).assign(newName);
}

bool Bus::getInfo(BusInfo& info) {
    UString(info.name, 128).assign(name);
    info.busType = busType;
    info.flags = uint32(flags);
    return true;
}

EventBus::EventBus(const TChar* busName, BusType type, int32 busFlags, int32 channels)
    : Bus(busName, type, busFlags), channelCount(channels) {}

bool EventBus::getInfo(BusInfo& info) {
    info.channelCount = channelCount;
    return Bus::getInfo(info);
}

AudioBus::AudioBus(const TChar* busName, BusType type, int32 busFlags, SpeakerArrangement arr)
    : Bus(busName, type, busFlags), speakerArr(arr) {}

bool AudioBus::getInfo(BusInfo& info) {
    // Derived from the arrangement on each call, so a later setArrangement needs no second count
    // kept in step.
    info.channelCount = SpeakerArr::getChannelCount(speakerArr);
    return Bus::getInfo(info);
}

} // namespace Steinberg::Vst
