// Shade sets: LightTables built for a shade colour, selected in place of the default table; the
// selected set's colour is also the fog colour.
#include "colour/light_tables.h"
#include "device_description.h"
#include "engine_instance.h"
#include "entry/entry_state.h"
#include "entry/host_services.h"
#include "raster/raster_layer.h"

namespace kx {
namespace {

constexpr uint32_t kSelectedDefault = 1;
constexpr uint32_t kSelectedShadeSet = 2;

// Answers false without a device description, which limits CreateShadeSet to black sets. The
// caller must have checked engine, which is dereferenced here.
bool colouredSetsAllowed() {
    const DeviceDescription* description = engine->device.description;
    return description && (description->capabilities & kCapabilityColouredShadeSets);
}

// Takes fog levels, not 16.16 colours. One non-zero level is enough to turn fog on; three zeros
// turn it off.
void setFog(int32_t red, int32_t green, int32_t blue) {
    raster.fogRed = red;
    raster.fogGreen = green;
    raster.fogBlue = blue;
    raster.fogOn = (red | green | blue) != 0 ? 1 : 0;
}

// Scales a 16.16 component to a level where 1.0 gives 31: 65536 * 31 >> 16 = 31, and 32768 gives
// 15. Components from 0 to 2114 give 0, so a very dark shade colour can leave fog off. The product
// is unsigned so that a large component wraps instead of overflowing a signed integer.
int32_t fogLevel(int32_t component) {
    return static_cast<int32_t>(static_cast<uint32_t>(component) * 31u) >> 16;
}

// Takes the set out of the live list; false when it is not there.
bool unlinkLive(const ShadeSet* set) {
    // Walks the links rather than the sets, so the head needs no special case. The argument is
    // only compared by address until it is found, so a stale pointer is not read.
    for (ShadeSet** link = &liveShadeSets; *link; link = &(*link)->nextLive) {
        if (*link == set) {
            *link = set->nextLive;
            return true;
        }
    }
    return false;
}

void freeSet(ShadeSet* set) {
    hostRelease(set->lightBlock);
    hostRelease(set->secondBlock);
    hostRelease(set);
}

}  // namespace

// Both the destination and the colour come from shared state, which lets CreateShadeSet redirect a
// build by swapping them. The red, green and blue subtables start 1024 entries apart.
void BuildLightTables() {
    if (!raster.LightTable || !engine) return;
    const EngineInstance& instance = *engine;
    BuildLightSubTable(raster.LightTable, instance.shadeRed, raster.lightShaping, raster.lightThreshold);
    BuildLightSubTable(raster.LightTable + 1024, instance.shadeGreen, raster.lightShaping, raster.lightThreshold);
    BuildLightSubTable(raster.LightTable + 2048, instance.shadeBlue, raster.lightShaping, raster.lightThreshold);
}

uint8_t* shadeSetTable(const ShadeSet* set) { return alignedTable(set->lightBlock); }

ShadeSet* KX_CDECL CreateShadeSet(const int32_t* colour) {
    if (!engine || !colour) return nullptr;
    // Black needs no capability; any other colour is refused without it.
    const bool black = colour[0] == 0 && colour[1] == 0 && colour[2] == 0;
    if (!black && !colouredSetsAllowed()) return nullptr;

    auto* set = static_cast<ShadeSet*>(hostAllocate(sizeof(ShadeSet)));
    if (!set) return nullptr;
    set->lightBlock = nullptr;
    set->secondBlock = nullptr;
    void* block = hostAllocate(kLightTableBlockBytes);
    if (!block) {
        hostRelease(set);
        return nullptr;
    }
    set->lightBlock = block;

    EngineInstance& instance = *engine;
    // BuildLightTables takes no arguments, so the new table and colour are put in the shared state
    // for the build and restored afterwards. The current selection and fog stay as they were.
    uint8_t* const savedTable = raster.LightTable;
    const int32_t saved[3] = {instance.shadeRed, instance.shadeGreen, instance.shadeBlue};
    raster.LightTable = shadeSetTable(set);
    instance.shadeRed = set->shadeRed = colour[0];
    instance.shadeGreen = set->shadeGreen = colour[1];
    instance.shadeBlue = set->shadeBlue = colour[2];
    BuildLightTables();
    raster.LightTable = savedTable;
    instance.shadeRed = saved[0];
    instance.shadeGreen = saved[1];
    instance.shadeBlue = saved[2];
    // Linked only once complete, so the failure returns above have no list entry to undo.
    set->nextLive = liveShadeSets;
    liveShadeSets = set;
    return set;
}

int32_t KX_CDECL DestroyShadeSet(ShadeSet* set) {
    if (!set || !unlinkLive(set)) return 1;
    const uint8_t* const table = set->lightBlock ? shadeSetTable(set) : nullptr;
    // The selected table must be replaced before its block is freed, or raster.LightTable would
    // dangle.
    if (table && table == raster.LightTable) {
        raster.LightTable = raster.defaultLightTable;
        if (engine) engine->device.lightTableState = kSelectedDefault;
    }
    freeSet(set);
    return 1;
}

void ReleaseShadeSets() {
    while (ShadeSet* set = liveShadeSets) {
        // The head moves on first because nextLive lies in the memory freeSet releases.
        liveShadeSets = set->nextLive;
        if (shadeSetTable(set) == raster.LightTable) raster.LightTable = raster.defaultLightTable;
        freeSet(set);
    }
}

int32_t KX_CDECL SelectShadeSet(ShadeSet* set) {
    if (!set) {
        raster.LightTable = raster.defaultLightTable;
        if (engine) {
            engine->device.lightTableState = kSelectedDefault;
            engine->shadeRed = engine->shadeGreen = engine->shadeBlue = 0;
        }
        setFog(0, 0, 0);
        return 1;
    }
    raster.LightTable = shadeSetTable(set);
    if (engine) {
        engine->device.lightTableState = kSelectedShadeSet;
        // Colour and table change together, so a later BuildLightTables rebuilds the selected
        // table in its own colour.
        engine->shadeRed = set->shadeRed;
        engine->shadeGreen = set->shadeGreen;
        engine->shadeBlue = set->shadeBlue;
    }
    setFog(fogLevel(set->shadeRed), fogLevel(set->shadeGreen), fogLevel(set->shadeBlue));
    return 1;
}

}  // namespace kx
