/* EngineInstance: the host's record that _kxdev is given, and the only record through which the
   device reaches the engine core. The host owns it and keeps it alive, at the same address, from
   _kxdev to DeviceRelease; it holds the DeviceRecord at byte 20. */
#ifndef KX_ENGINE_INSTANCE_H
#define KX_ENGINE_INSTANCE_H

#include "device_record.h"
#include "kx_abi.h"

/* The four memory services (cdecl). Every byte the device keeps comes from them; it releases
   through `release` what it obtained from any of the three others. They must be set before
   DeviceInit and stay valid until DeviceRelease. */
typedef void* (KX_CDECL* HostAllocateFn)(uint32_t size);                   /* size bytes or null; no alignment beyond 4 assumed */
typedef void* (KX_CDECL* HostAllocateZeroedFn)(uint32_t count, uint32_t size); /* count × size zeroed bytes or null */
typedef void* (KX_CDECL* HostReallocateFn)(void* pointer, uint32_t size);  /* old contents kept, or null leaving the block; null pointer: allocate */
typedef void (KX_CDECL* HostReleaseFn)(void* pointer);                     /* frees a block of any of the three */

struct EngineInstance {
    /* 0..8, host: the shade colour, signed 16.16 per component (1.0 = 65536): the colour every
       material takes at light level 0. Read when the LightTable is built (at open, after set
       palette entries, light control codes 8 and 9 and shade-set creation). Zero is black. Select
       shade set (668) writes it too: the set's colour, or black for null. */
    int32_t shadeRed;
    int32_t shadeGreen;
    int32_t shadeBlue;
    /* 12, host: the first camera of the host's list (each camera's word 0 is the next, null ends
       it). Read by control code 7 (the depth buffer is sized for the largest frame buffer), by a
       DirectDraw mode change, and in mode 3 by lock and unlock raster, which find a frame's camera
       here: a frame raster of no listed camera is not locked. */
    CameraRecord* cameras;
    /* 16, host: the camera being drawn. Read by begin update and by the renderers (the far
       distance for fog, the viewport). Set it before begin update. */
    CameraRecord* currentCamera;
    /* 20: the DeviceRecord lives inside the instance; DeviceInit is given its address. */
    DeviceRecord device;
    uint8_t hostData752[844 - 20 - sizeof(DeviceRecord)];
    /* 844..856, host: the memory services, set before DeviceInit. */
    HostAllocateFn allocate;
    HostAllocateZeroedFn allocateZeroed;
    HostReallocateFn reallocate;
    HostReleaseFn release;
};

KX_AT(EngineInstance, shadeRed, 0);
KX_AT(EngineInstance, shadeGreen, 4);
KX_AT(EngineInstance, shadeBlue, 8);
KX_AT(EngineInstance, cameras, 12);
KX_AT(EngineInstance, currentCamera, 16);
KX_AT(EngineInstance, device, 20);
KX_AT(EngineInstance, device.description, 708);
KX_AT(EngineInstance, device.lightTableState, 748);
KX_AT(EngineInstance, hostData752, 752);
KX_AT(EngineInstance, allocate, 844);
KX_AT(EngineInstance, allocateZeroed, 848);
KX_AT(EngineInstance, reallocate, 852);
KX_AT(EngineInstance, release, 856);
KX_SIZE(EngineInstance, 860);

#endif /* KX_ENGINE_INSTANCE_H */
