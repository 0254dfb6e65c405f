/* The numbers a host passes and gets back: open options, query and control codes, the pixel
   format and the light scale. */
#ifndef KX_DEVICE_CODES_H
#define KX_DEVICE_CODES_H

#include "kx_abi.h"

/* Open options (OpenOption.code), compared without bit 31. Unknown codes are left unmarked. */
enum OpenOptionCode {
    OptionNone1 = 1,              /* accepted, no effect */
    OptionNone2 = 2,              /* accepted, no effect */
    OptionDibToDevice = 1000,     /* mode 1, which always has an 8-bit frame buffer: the open fails */
    OptionSkipDepthProbe = 1002,  /* value non-zero: a 16-bit display is taken as 16 bits without the 1 x 1 bitmap probe */
    OptionAccepted1003 = 1003,    /* accepted, no effect */
    OptionForceDepth = 1004,      /* value 8 or 16: take the display for that depth without asking it (kept across opens) */
    OptionPreferDirectDraw = 1005, /* DirectDraw first when it is usable (what "MSWindowsDD" does) */
    OptionExclusive = 1006,       /* exclusive full-screen DirectDraw */
    OptionDibSection = 1007       /* DIB sections (mode 2), on every desktop */
};

/* Query codes (slot 600: code, out, size >= 4): one 32-bit word written to out, answer 1; 0 when
   refused. Device layer, answered after DeviceInit; raster layer, answered after an open. */
enum QueryCode {
    QueryFrameBufferDepth = 1,    /* raster layer: bits per frame-buffer pixel */
    QueryEightBitFrameBuffer = 2, /* raster layer: 1 at 8 bits per pixel, else 0 */
    QueryPaletteDisplay = 3,      /* 1 when the display takes a palette */
    QueryPalette = 4,             /* palette displays: the logical palette handle */
    QueryPaletteSize = 5,         /* 8-bit frame buffers only: 256 */
    QueryFirstFreeEntry = 6,      /* 8-bit frame buffers only: 10 */
    QueryLastFreeEntry = 7,       /* 8-bit frame buffers only: 245 */
    QueryFloatThirtyOne = 8,      /* raster layer: 0x41F80000, the float 31.0 */
    QueryWord7FFFFF00 = 9,        /* raster layer: 0x7FFFFF00 */
    QueryValue255 = 10,           /* raster layer: 255 */
    QueryThirtyTwoAtEightBits = 11, /* raster layer, 8-bit frame buffers only: 32 */
    QueryDescription = 12,        /* the DeviceDescription's address */
    QueryModeCount = 13,          /* mode 3: the entries of the mode list; otherwise 1 */
    QueryDepthBuffering = 16,     /* 1 while depth buffering is on */
    QueryLightShaping = 17,       /* raster layer: control code 8's setting */
    QueryLightThreshold = 18,     /* raster layer: control code 9's float, as its bits */
    QueryDibToDevice = 1000,      /* 1 in mode 1 */
    QueryDibToDevice1001 = 1001,  /* 1 in mode 1 */
    QueryZero1002 = 1002,         /* 0 */
    QueryPaletteBackground = 1003, /* palette displays: control code 1001's value */
    QueryDibSection = 1004,       /* 1 in mode 2 (DIB sections) */
    QueryDirectDraw = 1100        /* 1 in mode 3 (DirectDraw) */
};

/* Control codes (slot 604: code, value, buffer, size): 1 done, 0 refused. */
enum ControlCode {
    ControlDisplayMode = 3,       /* mode 3: change to mode-list entry `value` (exclusive); other modes: 1 for value 0 */
    ControlDisplayModeInfo = 4,   /* copy mode-list entry `value` into a DisplayModeEntry buffer, size 20 */
    ControlDepthBuffering = 7,    /* value non-zero: depth buffering on (the default), 0 off; reinstalls the primitive banks */
    ControlLightShaping = 8,      /* raster layer: value non-zero: the light ramp follows a quarter sine; rebuilds the LightTable */
    ControlLightThreshold = 9,    /* raster layer: buffer holds a float, size 4: the intensity passed unchanged (0.75) */
    ControlStretchSize = 1000,    /* buffer {stretchWidth, stretchHeight, camera}, size 12: show stretches the camera's frame */
    ControlPaletteBackground = 1001, /* palette displays: the force-background argument of palette selection */
    ControlForcedDepth = 1002,    /* value 8 or 16: the display depth to assume at the next opens */
    ControlPrimarySurface = 1101, /* mode 3: buffer gets the primary DirectDraw surface, size 4 */
    ControlDirectDrawObject = 1104 /* mode 3: buffer gets the DirectDraw object, size 4 */
};

/* Pixels of the frame buffer, texels and the material colour: 16 bits, red in bits 11..15, green
   in bits 5..10, blue in bits 0..4 (5-6-5). The device draws with five bits of green: it ignores
   bit 5 on every read, writes it 0 where it lights or blends, and copies it from texels. */
enum PixelFormat {
    PixelRedMask = 0xF800,
    PixelGreenMask = 0x07E0,
    PixelBlueMask = 0x001F,
    PixelIgnoredBit = 0x0020,     /* green's low bit */
    PixelTransparentTexel = 0     /* a texel of 0 is not drawn by any textured kind */
};

/* Light levels (polygon face light, vertex light): 16.16 values whose integer part 0..31 picks a
   row of the LightTable. Level 0 gives the EngineInstance's shade colour, the colour moves
   linearly to the material's own colour at the light threshold (three quarters of full light:
   level 24 is the first level at or past it, nearly neutral) and on to white at level 31. */
enum LightLevel {
    LightOne = 0x10000,           /* one level in 16.16 */
    LightLevelShade = 0,          /* the shade colour (black unless the host sets one) */
    LightLevelNeutral = 24,       /* about the material's own colour */
    LightLevelWhite = 31          /* white */
};

/* Convert raster flags (slot 52). */
enum ConvertFlag {
    ConvertAlphaFromBlue = 1 << 2, /* a destination alpha mask takes the blue bits; clear: all ones */
    ConvertSourceAlpha = 1 << 3    /* the source alpha (or non-zero source pixels) decides; transparent gives 0 */
};

#endif /* KX_DEVICE_CODES_H */
