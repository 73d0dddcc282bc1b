// The module's own translation unit. The factory and the entry points come from the plug-in and
// VST3 libraries; the link keeps them and exports nothing else.
#include "vst3/factory.h"
#include "vst3/module_entry.h"
