// The Linux module entry points. Hosts call ModuleEntry once per load and ModuleExit once per
// unload; nested calls are counted, and only the first entry and last exit reach the module's
// own InitModule and DeinitModule.
#pragma once

#include "vst3/base.h"

extern "C" {
SMTG_EXPORT_SYMBOL bool ModuleEntry(void* sharedLibraryHandle);
SMTG_EXPORT_SYMBOL bool ModuleExit();
}

// The module's own start-up and shut-down; the layer's defaults do nothing and succeed.
bool InitModule();
bool DeinitModule();

// The handle the host passed to the first ModuleEntry, while the module is entered.
void* moduleHandle();
