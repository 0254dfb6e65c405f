// The shared library as a host loads it: one export, and the device works through it.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include "host/engine_host.h"
#include "kxdev.h"

namespace {

using KxdevFn = DeviceInitFn (KX_CDECL*)(const char*, char*, EngineInstance*);

TEST(LibraryLoadTest, ExportsKxdevAndNothingOfTheDevice) {
    // RTLD_NOW resolves every symbol at load, so a missing one fails here and not at a later call.
    void* library = dlopen(KX_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr) << dlerror();
    auto kxdev = reinterpret_cast<KxdevFn>(dlsym(library, "_kxdev"));
    ASSERT_NE(kxdev, nullptr);
    // These lookups must fail: internal functions of the device stay hidden from the host.
    EXPECT_EQ(dlsym(library, "_ZN2kx17DeviceInitWindowsEP12DeviceRecord"), nullptr);
    EXPECT_EQ(dlsym(library, "_ZN2kx15ProbeDirectDrawEv"), nullptr);

    auto engine = host::makeEngine();
    DeviceInitFn init = kxdev("MSWindows", nullptr, &engine->instance);
    ASSERT_NE(init, nullptr);
    EXPECT_EQ(init(&engine->instance.device), 1);
    EXPECT_NE(engine->instance.device.open, nullptr);
    EXPECT_NE(engine->instance.device.description, nullptr);
    // Release has to come before dlclose, because its code lives in the library. Afterwards the
    // host must count no live blocks.
    engine->instance.device.release();
    EXPECT_EQ(host::memoryStats().liveBlocks, 0u);
    dlclose(library);
}

}  // namespace
