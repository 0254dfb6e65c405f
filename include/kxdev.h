// The library's one export.
#pragma once

#include "kx_abi.h"

struct EngineInstance;
struct DeviceRecord;

using DeviceInitFn = int32_t (KX_CDECL*)(DeviceRecord* record);

// Returns the DeviceInit of the named device ("MSWindows" or "MSWindowsDD"), or null.
// With a null name: writes "MSWindows" into deviceInfo (10 bytes) when given, else offers "MSWindows".
extern "C" DeviceInitFn KX_CDECL _kxdev(const char* deviceName, char* deviceInfo, EngineInstance* engine);
