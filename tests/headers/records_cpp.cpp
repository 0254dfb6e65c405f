// The record headers as a C++17 host compiles them: the same checks as records_c.c through the
// C++ compiler (static_assert), where enumerations keep their stated types.
#include "kxmmxdev.h"

#include <type_traits>

static_assert(std::is_standard_layout_v<EngineInstance> && std::is_standard_layout_v<CameraRecord>);
static_assert(std::is_same_v<std::underlying_type_t<RasterFlag>, uint32_t>);
static_assert(std::is_same_v<std::underlying_type_t<RenderMode>, uint8_t>);
static_assert(DeviceSlot::Open == 628 && DeviceSlot::ScenePrimitives == 320 && DeviceSlot::LightTableState == 728);
static_assert(kPrimitiveBankOffsets[static_cast<uint32_t>(PrimitiveKind::TexturedSmoothTranslucent) - 1] == 92);
static_assert(polygonRecordBytes(1) == 68 && polygonRecordBytes(5) == 80);
static_assert(kOptionConsumed == 0x80000000u);
