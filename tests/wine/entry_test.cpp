// The DLL as a Windows host meets it: loading, the one export, device selection, DeviceInit with
// its slots, the version handshake and the description record; then the DirectDraw probe against
// the system's own DirectDraw, run on the device code linked into this program.
#include <windows.h>

#include <cstring>
#include <memory>

#include "device/device_entries.h"
#include "display/ddraw_probe.h"
#include "entry/device_selection.h"
#include "entry/entry_state.h"
#include "host/engine_host.h"
#include "kxdev.h"
#include "tests/wine/wine_test.h"

namespace {

using KxdevFn = DeviceInitFn(KX_CDECL*)(const char* deviceName, char* deviceInfo, EngineInstance* engine);

struct Library {
    HMODULE module = nullptr;
    KxdevFn kxdev = nullptr;
};

// The DLL, loaded once for the whole program.
const Library& library() {
    static Library loaded = [] {
        Library l;
        l.module = LoadLibraryA(wine_test::dllPath());
        if (l.module) l.kxdev = reinterpret_cast<KxdevFn>(reinterpret_cast<void*>(GetProcAddress(l.module, "_kxdev")));
        return l;
    }();
    return loaded;
}

bool insideDll(const void* address) {
    MEMORY_BASIC_INFORMATION info{};
    if (!address || VirtualQuery(address, &info, sizeof info) == 0) return false;
    return static_cast<HMODULE>(info.AllocationBase) == library().module;
}

uint32_t word(const void* record, uint32_t offset) {
    uint32_t value;
    std::memcpy(&value, static_cast<const uint8_t*>(record) + offset, sizeof value);
    return value;
}

const void* pointerAt(const void* record, uint32_t offset) { return reinterpret_cast<const void*>(word(record, offset)); }

bool ddrawLoaded() { return GetModuleHandleA("ddraw.dll") != nullptr; }

// The slots DeviceInit installs; everything else in the record stays as the host left it.
constexpr uint32_t kInitSlots[] = {DeviceSlot::Release, DeviceSlot::Query,       DeviceSlot::Control,
                                   DeviceSlot::Open,    DeviceSlot::Probe,       DeviceSlot::Description};

}  // namespace

WINE_TEST(DisplayIs1024x768At16Bits) {
    CHECK_EQ(GetSystemMetrics(SM_CXSCREEN), 1024);
    CHECK_EQ(GetSystemMetrics(SM_CYSCREEN), 768);
    HDC screen = GetDC(nullptr);
    REQUIRE(screen != nullptr);
    CHECK_EQ(GetDeviceCaps(screen, BITSPIXEL), 16);
    ReleaseDC(nullptr, screen);
}

WINE_TEST(DllLoadsAndExportsKxdev) {
    REQUIRE(library().module != nullptr);
    REQUIRE(library().kxdev != nullptr);
    CHECK(insideDll(reinterpret_cast<const void*>(library().kxdev)));
}

WINE_TEST(DllSelectsDevicesByName) {
    REQUIRE(library().kxdev != nullptr);
    auto engine = host::makeEngine();
    const KxdevFn kxdev = library().kxdev;
    const DeviceInitFn windows = kxdev("MSWindows", nullptr, &engine->instance);
    const DeviceInitFn windowsDD = kxdev("MSWindowsDD", nullptr, &engine->instance);
    REQUIRE(windows != nullptr);
    REQUIRE(windowsDD != nullptr);
    CHECK(windows != windowsDD);
    CHECK(insideDll(reinterpret_cast<const void*>(windows)));
    CHECK(insideDll(reinterpret_cast<const void*>(windowsDD)));

    struct Case { const char* name; DeviceInitFn expected; };
    const Case cases[] = {
        {"mswindows", windows}, {"mswindowsdd", windowsDD}, {"MsWindowsDd", windowsDD},
        {"MSWindow", nullptr},  {"MSWindowsD", nullptr},    {"MSWindowsDDX", nullptr}, {"", nullptr},
    };
    for (const Case& c : cases) {
        if (!CHECK_EQ(kxdev(c.name, nullptr, &engine->instance), c.expected)) std::printf("    name \"%s\"\n", c.name);
    }

    // No name: the default name goes into the caller's 10 bytes, and nothing beyond them.
    char info[16];
    std::memset(info, 0x5A, sizeof info);
    CHECK_EQ(kxdev(nullptr, info, &engine->instance), nullptr);
    CHECK_EQ(std::memcmp(info, "MSWindows", 10), 0);
    CHECK_EQ(info[10], 0x5A);
    CHECK_EQ(kxdev(nullptr, nullptr, &engine->instance), windows);
}

WINE_TEST(DllDeviceInitInstallsTheEntrySlots) {
    REQUIRE(library().kxdev != nullptr);
    auto windowsEngine = host::makeEngine();
    auto ddEngine = host::makeEngine();
    const DeviceInitFn windowsInit = library().kxdev("MSWindows", nullptr, &windowsEngine->instance);
    REQUIRE(windowsInit != nullptr);
    REQUIRE_EQ(windowsInit(windowsEngine->record()), 1);
    const DeviceInitFn ddInit = library().kxdev("MSWindowsDD", nullptr, &ddEngine->instance);
    REQUIRE(ddInit != nullptr);
    REQUIRE_EQ(ddInit(ddEngine->record()), 1);

    const DeviceRecord* record = windowsEngine->record();
    for (uint32_t slot : kInitSlots) {
        if (!CHECK(insideDll(pointerAt(record, slot)))) std::printf("    slot %u\n", slot);
    }
    CHECK_EQ(word(record, DeviceSlot::Close), 0u);
    // Every other word is as the host left it: zero, and the version word's accepted value.
    for (uint32_t offset = 0; offset < sizeof(DeviceRecord); offset += 4) {
        bool installed = offset == DeviceSlot::Version;
        for (uint32_t slot : kInitSlots) installed = installed || offset == slot;
        if (!installed && !CHECK_EQ(word(record, offset), 0u)) std::printf("    offset %u\n", offset);
    }
    CHECK_EQ(word(record, DeviceSlot::Version), 0u);

    // The two devices differ in their open entry only.
    const DeviceRecord* dd = ddEngine->record();
    CHECK(word(dd, DeviceSlot::Open) != word(record, DeviceSlot::Open));
    for (uint32_t slot : kInitSlots) {
        if (slot != DeviceSlot::Open && !CHECK_EQ(word(dd, slot), word(record, slot)))
            std::printf("    slot %u\n", slot);
    }

    // Before an open, codes nobody answers come back 0 through the installed entries.
    uint8_t out[16] = {};
    CHECK_EQ(record->query(0x7FFF, out, sizeof out), 0);
    CHECK_EQ(record->control(0x7FFF, 1, out, sizeof out), 0);

    // DeviceInit's probe loaded ddraw.dll and kept it. (Wine's ddraw.dll pins itself once loaded,
    // so whether DeviceRelease unloads it shows only on the linked code's library handle below.)
    CHECK(ddrawLoaded());
    record->release();
    CHECK_EQ(host::memoryStats().liveBlocks, 0u);
}

WINE_TEST(DllVersionHandshake) {
    REQUIRE(library().kxdev != nullptr);
    struct Case { uint32_t hostWord; int32_t result; uint32_t after; };
    const Case cases[] = {
        {0x02161234, 1, 0x00001234},  // same version: the upper half is cleared
        {0x0300ABCD, 1, 0x0216ABCD},  // newer host: accepted, told the driver's version
        {0xFFFF0001, 1, 0x02160001},
        {0x02150042, 0, 0x02160042},  // older host: refused, told the driver's version
        {0x0000FFFF, 0, 0x0216FFFF},
    };
    for (const Case& c : cases) {
        auto engine = host::makeEngine(c.hostWord);
        const DeviceInitFn init = library().kxdev("MSWindows", nullptr, &engine->instance);
        REQUIRE(init != nullptr);
        const bool resultOk = CHECK_EQ(init(engine->record()), c.result);
        const bool wordOk = CHECK_EQ(engine->record()->version, c.after);
        if (!resultOk || !wordOk) std::printf("    host word 0x%08X\n", c.hostWord);
        // A refusal still leaves the first slots installed.
        CHECK(insideDll(pointerAt(engine->record(), DeviceSlot::Release)));
        CHECK(insideDll(pointerAt(engine->record(), DeviceSlot::Description)));
        engine->record()->release();
    }
    CHECK_EQ(host::memoryStats().liveBlocks, 0u);
}

WINE_TEST(DllDescriptionRecord) {
    REQUIRE(library().kxdev != nullptr);
    auto engine = host::makeEngine();
    const DeviceInitFn init = library().kxdev("MSWindows", nullptr, &engine->instance);
    REQUIRE(init != nullptr);
    REQUIRE_EQ(init(engine->record()), 1);
    const void* description = pointerAt(engine->record(), DeviceSlot::Description);
    REQUIRE(insideDll(description));
    // The whole 152-byte record lies in the DLL's image.
    REQUIRE(insideDll(static_cast<const uint8_t*>(description) + 151));
    // The host sees the record through EngineInstance offset 708 as well.
    CHECK_EQ(word(&engine->instance, 708), word(engine->record(), DeviceSlot::Description));

    char name[80];
    std::memcpy(name, description, sizeof name);
    CHECK_STREQ(name, "Windows");
    bool padded = true;
    for (size_t i = std::strlen("Windows"); i < sizeof name; ++i) padded = padded && name[i] == 0;
    CHECK(padded);

    struct Field { uint32_t offset, value; };
    const Field fields[] = {
        {80, 1},   {84, 2},      {88, 1},   {92, 6},   {96, 16},   {100, 16},  {104, 128}, {108, 32},
        {112, 16}, {116, 256},   {120, 0x1920}, {124, 5}, {128, 5}, {132, 125}, {136, 125}, {140, 125},
        {144, 125}, {148, 1},
    };
    for (const Field& f : fields) {
        if (!CHECK_EQ(word(description, f.offset), f.value)) std::printf("    offset %u\n", f.offset);
    }
    // The handshake's version is the one the record states: 2.1.6.
    CHECK_EQ(kx::packVersion(word(description, 84), word(description, 88), word(description, 92)), 0x02160000u);
    engine->record()->release();
    CHECK_EQ(host::memoryStats().liveBlocks, 0u);
}

// The probe runs on the device code linked into this program, so its ModeList can be read.
WINE_TEST(DirectDrawProbeListsThe565Desktop) {
    auto engine = host::makeEngine();
    kx::engine = &engine->instance;
    REQUIRE_EQ(kx::ProbeDirectDraw(), 1);
    const kx::DirectDrawLibrary& dd = kx::directDrawLibrary;
    CHECK(dd.library != nullptr);
    CHECK(dd.createEntry != nullptr);
    CHECK_EQ(dd.currentModeIndex, 0);
    REQUIRE(dd.count >= 1);
    REQUIRE(dd.ModeList != nullptr);
    CHECK_EQ(host::blockSize(dd.ModeList), uint32_t(dd.count) * sizeof(DisplayModeEntry));

    std::printf("    ModeList (%d entries):", dd.count);
    for (int32_t i = 0; i < dd.count; ++i) {
        const DisplayModeEntry& m = dd.ModeList[i];
        std::printf(" %dx%dx%d/%u", m.width, m.height, m.bitsPerPixel, m.flags);
    }
    std::printf("\n");

    const DisplayModeEntry& desktop = dd.ModeList[0];
    CHECK_EQ(desktop.width, 1024);
    CHECK_EQ(desktop.height, 768);
    CHECK_EQ(desktop.bitsPerPixel, 16);
    CHECK_EQ(desktop.one, 1);
    CHECK_EQ(desktop.flags, DisplayModeDesktop);
    for (int32_t i = 1; i < dd.count; ++i) {
        const DisplayModeEntry& m = dd.ModeList[i];
        const bool ok = CHECK_EQ(m.bitsPerPixel, 16) & CHECK_EQ(m.one, 1) & CHECK_EQ(m.flags, DisplayModeFullScreen) &
                        CHECK(m.width > 0 && m.height > 0);
        if (!ok) std::printf("    entry %d\n", i);
    }

    // A second probe keeps the list it has.
    const DisplayModeEntry* list = dd.ModeList;
    const int32_t count = dd.count;
    CHECK_EQ(kx::ProbeDirectDraw(), 1);
    CHECK_EQ(dd.ModeList, list);
    CHECK_EQ(dd.count, count);

    kx::ReleaseDirectDrawProbe();
    CHECK_EQ(dd.ModeList, nullptr);
    CHECK_EQ(dd.count, 0);
    CHECK_EQ(dd.library, nullptr);
    CHECK_EQ(dd.createEntry, nullptr);
    CHECK_EQ(host::memoryStats().liveBlocks, 0u);
    kx::engine = nullptr;
}

// DeviceInit of the linked device code records the probe's answer.
WINE_TEST(DeviceInitFindsDirectDrawUsable) {
    auto engine = host::makeEngine();
    kx::engine = &engine->instance;
    kx::DirectDrawUsable = 0;
    CHECK_EQ(kx::DeviceInitWindows(engine->record()), 1);
    CHECK_EQ(kx::DirectDrawUsable, 1);
    CHECK(kx::directDrawLibrary.count >= 1);
    kx::DeviceRelease();
    CHECK_EQ(kx::directDrawLibrary.count, 0);
    CHECK_EQ(host::memoryStats().liveBlocks, 0u);
    kx::engine = nullptr;
}
