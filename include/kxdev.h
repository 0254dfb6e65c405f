/* The library's one export, _kxdev, and the DeviceInit it hands out. */
#ifndef KX_KXDEV_H
#define KX_KXDEV_H

#include "kx_abi.h"

/* DeviceInit (record): installs the first entries (584, 600, 604, 628, 632, 688), makes the
   version handshake on slot 20 and probes DirectDraw. 1 accepted; 0 when the host's version is
   older than the device's (slot 20's upper half then holds the device's version). */
typedef int32_t (KX_CDECL* DeviceInitFn)(DeviceRecord* record);

/* _kxdev (deviceName, deviceInfo, engine): the DeviceInit of the named device ("MSWindows", or
   "MSWindowsDD" which prefers DirectDraw; letters compared without case), or null for another
   name or on a processor without MMX and SSE2 (of any vendor). With a null name it writes "MSWindows" into deviceInfo
   (10 bytes) when given and answers null, else answers the "MSWindows" DeviceInit. The engine is
   recorded: keep it alive and in place until DeviceRelease. A host looks it up by name
   (GetProcAddress, dlsym) and calls it through this type. */
typedef DeviceInitFn (KX_CDECL* KxdevFn)(const char* deviceName, char* deviceInfo, EngineInstance* engine);

/* The export itself, as the device defines it (hosts load it by name rather than link it). */
#ifdef __cplusplus
extern "C"
#endif
DeviceInitFn KX_CDECL _kxdev(const char* deviceName, char* deviceInfo, EngineInstance* engine);

#endif /* KX_KXDEV_H */
