/* The record headers as a C host compiles them (gcc -m32 -std=c99 -Wall -Wextra -pedantic
   -Werror): each header on its own, then all of them. Every field offset and record size is
   checked by the headers themselves at compile time; this file makes the C compiler run those
   checks and shows that the codes are constant expressions a C host can use where C needs them. */
#include "camera_record.h"
#include "device_codes.h"
#include "device_description.h"
#include "device_record.h"
#include "engine_instance.h"
#include "kx_abi.h"
#include "kxdev.h"
#include "kxmmxdev.h"
#include "open_option.h"
#include "primitive_records.h"
#include "raster_record.h"

/* File-scope initialisers and array sizes need constant expressions in C. */
static const OpenOption kxCheckOptions[] = {{OptionDibSection, 0}, {OptionSkipDepthProbe, 1}};
typedef char kxCheckConsumed[(KX_OPTION_CONSUMED >> 31) == 1 ? 1 : -1];
typedef char kxCheckPixel[(PixelRedMask | PixelGreenMask | PixelBlueMask) == 0xFFFF ? 1 : -1];

int kxCheckQueryIsMode(int32_t code);
int kxCheckQueryIsMode(int32_t code) {
    switch (code) {
        case QueryDibSection:
        case QueryDirectDraw: return (int)(sizeof kxCheckOptions / sizeof kxCheckOptions[0]);
        default: return 0;
    }
}
