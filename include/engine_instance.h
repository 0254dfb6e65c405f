// The host's EngineInstance: the only record through which the device reaches the engine core.
#pragma once

#include "device_record.h"
#include "kx_abi.h"

struct CameraRecord;

using HostAllocateFn = void* (KX_CDECL*)(uint32_t size);
using HostAllocateZeroedFn = void* (KX_CDECL*)(uint32_t count, uint32_t size);
using HostReallocateFn = void* (KX_CDECL*)(void* pointer, uint32_t size);
using HostReleaseFn = void (KX_CDECL*)(void* pointer);

struct EngineInstance {
    int32_t shadeRed;            // 16.16, 1.0 = 65536
    int32_t shadeGreen;
    int32_t shadeBlue;
    CameraRecord* cameras;       // first camera of the host's list; each camera's word 0 is the next
    CameraRecord* currentCamera; // camera being rendered
    DeviceRecord device;         // the DeviceRecord lives inside the instance
    uint8_t hostData0[844 - 20 - sizeof(DeviceRecord)];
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
KX_AT(EngineInstance, allocate, 844);
KX_AT(EngineInstance, allocateZeroed, 848);
KX_AT(EngineInstance, reallocate, 852);
KX_AT(EngineInstance, release, 856);
static_assert(sizeof(EngineInstance) == 860);
