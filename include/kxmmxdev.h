/* Everything a host needs, in one include: the records, the export, the codes. */
#ifndef KX_KXMMXDEV_H
#define KX_KXMMXDEV_H

#include "kx_abi.h"
#include "camera_record.h"
#include "device_codes.h"
#include "device_description.h"
#include "device_record.h"
#include "engine_instance.h"
#include "kxdev.h"
#include "open_option.h"
#include "primitive_records.h"
#include "raster_record.h"

#endif /* KX_KXMMXDEV_H */
