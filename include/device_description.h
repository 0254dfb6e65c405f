/* DeviceDescription: the device's static description, 152 bytes, written by the device and read
   by the host through slot 688 or query code 12. */
#ifndef KX_DEVICE_DESCRIPTION_H
#define KX_DEVICE_DESCRIPTION_H

#include "kx_abi.h"

struct DeviceDescription {
    char name[80];                /* 0: "Windows", zero-padded */
    uint32_t hostValue80;         /* 80: 1 */
    uint32_t major;               /* 84: version 2.1.6 */
    uint32_t minor;               /* 88 */
    uint32_t patch;               /* 92 */
    uint32_t frameBufferDepth;    /* 96: 16, the only depth the device draws */
    uint32_t depthBits;           /* 100: 16 bits per depth value */
    uint32_t textureSize;         /* 104: 128, the texture's width and height */
    uint32_t hostValue108;        /* 108: 32 */
    uint32_t smallTextureSize;    /* 112: 16, the small texture's width and height */
    uint32_t hostValue116;        /* 116: 256 */
    uint32_t capabilities;        /* 120: 0x1920; CapabilityColouredShadeSets allows shade sets of a colour other than black */
    uint32_t hostValue124;        /* 124: 5 */
    uint32_t hostValue128;        /* 128: 5 */
    uint32_t hostValues132[4];    /* 132..144: 125 each */
    uint32_t hostValue148;        /* 148: 1 */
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
KX_SIZE(DeviceDescription, 152);

enum { CapabilityColouredShadeSets = 0x1000 };

#ifdef __cplusplus
inline constexpr uint32_t kCapabilityColouredShadeSets = CapabilityColouredShadeSets;
#endif

#endif /* KX_DEVICE_DESCRIPTION_H */
