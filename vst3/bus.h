// A component's buses: a name, a type, flags, an active switch, and for audio buses a speaker
// arrangement. A bus list holds the buses of one media type and direction in index order.
#pragma once

#include <vector>

#include "vst3/component.h"
#include "vst3/fobject.h"

namespace Steinberg::Vst {

class Bus : public FObject {
public:
    Bus(const TChar* name, BusType busType, int32 flags);

    bool isActive() const { return active; }
    void setActive(TBool state) { active = state != 0; }
    void setName(const TChar* newName);
    const TChar* getName() const { return name; }
    BusType getBusType() const { return busType; }
    int32 getFlags() const { return flags; }

    // Fills name, type and flags; the list fills media type and direction.
    virtual bool getInfo(BusInfo& info);

protected:
    String128 name;
    BusType busType;
    int32 flags;
    bool active = false;
};

class EventBus : public Bus {
public:
    EventBus(const TChar* name, BusType busType, int32 flags, int32 channelCount);
    bool getInfo(BusInfo& info) SMTG_OVERRIDE;

protected:
    int32 channelCount;
};

class AudioBus : public Bus {
public:
    AudioBus(const TChar* name, BusType busType, int32 flags, SpeakerArrangement arr);

    SpeakerArrangement getArrangement() const { return speakerArr; }
    void setArrangement(const SpeakerArrangement& arr) { speakerArr = arr; }
    bool getInfo(BusInfo& info) SMTG_OVERRIDE;

protected:
    SpeakerArrangement speakerArr;
};

class BusList : public std::vector<IPtr<Bus>> {
public:
    BusList(MediaType media, BusDirection dir) : type(media), direction(dir) {}
    MediaType getType() const { return type; }
    BusDirection getDirection() const { return direction; }

protected:
    MediaType type;
    BusDirection direction;
};

} // namespace Steinberg::Vst
