// DeviceDescription: the device's static description record, read by the host (slot 688, query 12).
#pragma once

#include "kx_abi.h"

// Lays out the 152 bytes through which a host learns the device's name, version, depths, texture
// sizes and capabilities. The host reads it by byte offset, so the order and width of the fields
// are a binary contract: a new or resized field would shift all that follow.
struct DeviceDescription {
    char name[80];                // 0: "Windows", zero-padded
    uint32_t hostValue80;         // 80: 1
    uint32_t major;               // 84: 2
    uint32_t minor;               // 88: 1
    uint32_t patch;               // 92: 6
    uint32_t frameBufferDepth;    // 96: 16
    uint32_t depthBits;           // 100: 16
    uint32_t textureSize;         // 104: 128
    uint32_t hostValue108;        // 108: 32
    uint32_t smallTextureSize;    // 112: 16
    uint32_t hostValue116;        // 116: 256
    uint32_t capabilities;        // 120: 0x1920; bit 12 allows coloured shade sets
    uint32_t hostValue124;        // 124: 5
    uint32_t hostValue128;        // 128: 5
    // Four words fill bytes 132 to 147, which puts the next field at 148.
    uint32_t hostValues132[4];    // 132..144: 125 each
    uint32_t hostValue148;        // 148: 1
};

KX_AT(DeviceDescription, name, 0);
KX_AT(DeviceDescription, hostValue80, 80);
KX_AT(DeviceDescription, major, 84);
KX_AT(DeviceDescription, minor, 88);
KX_AT(DeviceDescription, patch, 92);
KX_AT(DeviceDescription, frameBufferDepth, 96);
KX_AT(DeviceDescription, depthBits, 100);
KX_AT(DeviceDescription, textureSize, 104);
KX_AT(DeviceDescription, hostValue108, 108);
KX_AT(DeviceDescription, smallTextureSize, 112);
KX_AT(DeviceDescription, hostValue116, 116);
KX_AT(DeviceDescription, capabilities, 120);
KX_AT(DeviceDescription, hostValue124, 124);
KX_AT(DeviceDescription, hostValue128, 128);
KX_AT(DeviceDescription, hostValues132, 132);
KX_AT(DeviceDescription, hostValue148, 148);
static_assert(sizeof(DeviceDescription) == 152);

// Bit 12 of capabilities, to be tested with a bitwise AND: 0x1920 & 0x1000 is 0x1000, so the
// feature is present.
inline constexpr uint32_t kCapabilityColouredShadeSets = 0x1000;
