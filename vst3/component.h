// The component face of a plug-in: buses, routing, activation and component state (ABI).
#pragma once

#include "vst3/factory.h"
#include "vst3/stream.h"
#include "vst3/vst_types.h"

namespace Steinberg::Vst {

enum ComponentFlags { kDistributable = 1 << 0, kSimpleModeSupported = 1 << 1 };

// Filled in place by the component for the host, so field order and widths are part of the binary
// layout.
struct BusInfo {
    // Bit values that combine in flags: a control voltage bus that starts active carries 1 + 2 =
    // 3.
    enum BusFlags { kDefaultActive = 1 << 0, kIsControlVoltage = 1 << 1 };

    MediaType mediaType;
    BusDirection direction;
    int32 channelCount;
    String128 name;
    BusType busType;
    uint32 flags;
};

struct RoutingInfo {
    MediaType mediaType;
    int32 busIndex;
    int32 channel;
};

// The declaration order sets the virtual slots, which follow those of IPluginBase, so adding,
// moving or removing a method breaks hosts already built.
class IComponent : public IPluginBase {
public:
    virtual tresult PLUGIN_API getControllerClassId(TUID classId) = 0;
    virtual tresult PLUGIN_API setIoMode(IoMode mode) = 0;
    virtual int32 PLUGIN_API getBusCount(MediaType type, BusDirection dir) = 0;
    virtual tresult PLUGIN_API getBusInfo(MediaType type, BusDirection dir, int32 index, BusInfo& bus) = 0;
    virtual tresult PLUGIN_API getRoutingInfo(RoutingInfo& inInfo, RoutingInfo& outInfo) = 0;
    virtual tresult PLUGIN_API activateBus(MediaType type, BusDirection dir, int32 index, TBool state) = 0;
    virtual tresult PLUGIN_API setActive(TBool state) = 0;
    virtual tresult PLUGIN_API setState(IBStream* state) = 0;
    virtual tresult PLUGIN_API getState(IBStream* state) = 0;
    static const FUID iid;

protected:
    ~IComponent() = default;
};
// The first word is stored as the bytes E8 31 FF 31, whatever the byte order of the machine.
DECLARE_CLASS_IID(IComponent, 0xE831FF31, 0xF2D54301, 0x928EBBEE, 0x25697802)

} // namespace Steinberg::Vst
