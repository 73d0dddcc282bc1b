// The virtual key codes and modifier bits a host passes to IPlugView::onKeyDown and onKeyUp. The
// values cross the ABI as int16, so they must match a host's byte for byte.
#pragma once

namespace Steinberg {

enum VirtualKeyCodes {
    KEY_BACK = 1,
    KEY_TAB,
    KEY_CLEAR,
    KEY_RETURN,
    KEY_PAUSE,
    KEY_ESCAPE,
    KEY_SPACE,
    KEY_NEXT,
    KEY_END,
    KEY_HOME,
    KEY_LEFT,
    KEY_UP,
    KEY_RIGHT,
    KEY_DOWN,
    KEY_PAGEUP,
    KEY_PAGEDOWN,
    KEY_SELECT,
    KEY_PRINT,
    KEY_ENTER,
    KEY_SNAPSHOT,
    KEY_INSERT,
    KEY_DELETE,
    KEY_HELP,
};

enum KeyModifier {
    kShiftKey = 1 << 0,
    kAlternateKey = 1 << 1,
    kCommandKey = 1 << 2, // the platform's command key: Control on Linux
    kControlKey = 1 << 3,
};

} // namespace Steinberg
