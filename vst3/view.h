// The editor view a plug-in hands to a host, the host's frame around it, and the Linux run-loop
// interfaces through which a view gets timers and file-descriptor callbacks (ABI).
#pragma once

#include "vst3/base.h"

namespace Steinberg {

// Apart from the rectangle, the code here only declares abstract interfaces. A view gets its
// parent window and a type string in attached and its frame through setFrame; resizeView on that
// frame takes the view back with a rectangle, so a size can be proposed from either side. On Linux
// the run loop pairs a handler object with a descriptor or an interval, and the handler's single
// callback is what it calls.
inline constexpr FIDString kPlatformTypeX11EmbedWindowID = "X11EmbedWindowID";

struct ViewRect {
    // Not explicit, so a lone integer converts to a rectangle: 5 becomes left 5 with right 0,
    // whose width is -5.
    ViewRect(int32 l = 0, int32 t = 0, int32 r = 0, int32 b = 0) : left(l), top(t), right(r), bottom(b) {}

    int32 left;
    int32 top;
    int32 right;
    int32 bottom;

    // Right and bottom are edges, not sizes: left 10 and right 110 give 100. Nothing orders the
    // edges, so the result can be negative.
    int32 getWidth() const { return right - left; }
    int32 getHeight() const { return bottom - top; }
};

// Needed early because setFrame takes a pointer to it, while the full interface in turn names
// IPlugView.
class IPlugFrame;

class IPlugView : public FUnknown {
public:
    // Declaration order fixes the vtable slots that both sides of the binary interface rely on;
    // inserting, removing or reordering a function shifts the ones after it.
    virtual tresult PLUGIN_API isPlatformTypeSupported(FIDString type) = 0;
    virtual tresult PLUGIN_API attached(void* parent, FIDString type) = 0;
    virtual tresult PLUGIN_API removed() = 0;
    virtual tresult PLUGIN_API onWheel(float distance) = 0;
    virtual tresult PLUGIN_API onKeyDown(char16 key, int16 keyCode, int16 modifiers) = 0;
    virtual tresult PLUGIN_API onKeyUp(char16 key, int16 keyCode, int16 modifiers) = 0;
    virtual tresult PLUGIN_API getSize(ViewRect* size) = 0;
    virtual tresult PLUGIN_API onSize(ViewRect* newSize) = 0;
    virtual tresult PLUGIN_API onFocus(TBool state) = 0;
    virtual tresult PLUGIN_API setFrame(IPlugFrame* frame) = 0;
    virtual tresult PLUGIN_API canResize() = 0;
    virtual tresult PLUGIN_API checkSizeConstraint(ViewRect* rect) = 0;
    static const FUID iid;

protected:
    // Protected and non-virtual: delete through an interface pointer does not compile, so lifetime
    // stays with the reference count, and no destructor entry is added to the vtable.
    ~IPlugView() = default;
};
DECLARE_CLASS_IID(IPlugView, 0x5BC32507, 0xD06049EA, 0xA6151B52, 0x2B755B29)

class IPlugFrame : public FUnknown {
public:
    virtual tresult PLUGIN_API resizeView(IPlugView* view, ViewRect* newSize) = 0;
    static const FUID iid;

protected:
    ~IPlugFrame() = default;
};
DECLARE_CLASS_IID(IPlugFrame, 0x367FAF01, 0xAFA94693, 0x8D4DA2A0, 0xED0882A3)

namespace Linux {

using FileDescriptor = int;
using TimerInterval = uint64;

class IEventHandler : public FUnknown {
public:
    virtual void PLUGIN_API onFDIsSet(FileDescriptor fd) = 0;
    static const FUID iid;

protected:
    ~IEventHandler() = default;
};
DECLARE_CLASS_IID(IEventHandler, 0x561E65C9, 0x13A0496F, 0x813A2C35, 0x654D7983)

class ITimerHandler : public FUnknown {
public:
    virtual void PLUGIN_API onTimer() = 0;
    static const FUID iid;

protected:
    ~ITimerHandler() = default;
};
DECLARE_CLASS_IID(ITimerHandler, 0x10BDD94F, 0x41424774, 0x821FAD8F, 0xECA72CA9)

class IRunLoop : public FUnknown {
public:
    virtual tresult PLUGIN_API registerEventHandler(IEventHandler* handler, FileDescriptor fd) = 0;
    // The handler pointer alone names the registration, so the caller must keep the pointer it
    // registered.
    virtual tresult PLUGIN_API unregisterEventHandler(IEventHandler* handler) = 0;
    virtual tresult PLUGIN_API registerTimer(ITimerHandler* handler, TimerInterval milliseconds) = 0;
    virtual tresult PLUGIN_API unregisterTimer(ITimerHandler* handler) = 0;
    static const FUID iid;

protected:
    ~IRunLoop() = default;
};
DECLARE_CLASS_IID(IRunLoop, 0x18C35366, 0x97764F1A, 0x9C5B8385, 0x7A871389)

} // namespace Linux
} // namespace Steinberg
