// Kernel calls of the simulated machine: version, the one loadable library ("ddraw.dll") and
// the error state.
#include <strings.h>

#include <cstring>

#include "platform/sim/sim_state.h"

namespace sim {
namespace {

// "ddraw", "DDRAW.DLL" and "C:\\Windows\\System32\\ddraw.dll" all name the same library.
bool namesDirectDraw(const char* name) {
    // Only the part after the last separator is compared, so any directory is accepted; a name
    // that ends in a separator leaves an empty base and matches nothing.
    const char* base = name;
    for (const char* p = name; *p; ++p)
        if (*p == '\\' || *p == '/') base = p + 1;
    return !strcasecmp(base, "ddraw.dll") || !strcasecmp(base, "ddraw");
}

ModuleObj* findModule(uint32_t id) { return find(machine().modules, id); }

// Callers reach this through the pointer that GetProcAddress returns. A null object or a non-null
// outer is rejected before anything is written; every later failure leaves *object null.
plat::HResult KX_STDCALL simDirectDrawCreate(void* guid, plat::DDObject* object, void* outer) {
    (void)guid;
    if (injectedFailure(Call::DirectDrawCreate)) return plat::DDErrGeneric;
    Machine& m = machine();
    if (!object || outer) return DDErrInvalidParams;
    *object = nullptr;
    // The function pointer can outlive the last FreeLibrary, so the library is looked up again on
    // each call.
    if (m.config.ddrawCreateFails || !libraryLoaded("ddraw.dll")) return plat::DDErrGeneric;
    const uint32_t id = newHandle();
    m.dd[id] = std::make_unique<DDObj>();
    *object = toHandle<plat::DDObject>(id);
    return plat::DDOk;
}

}  // namespace
}  // namespace sim

namespace plat {

using namespace sim;

uint32_t GetVersion() {
    if (injectedFailure(Call::GetVersion)) return 0;
    return machine().config.versionWord;
}

Module LoadLibraryA(const char* name) {
    // Recorded before any check, so loads that fail update it too.
    machine().errorModeAtLoad = machine().errorMode;
    if (injectedFailure(Call::LoadLibraryA)) {
        setLastError(ErrorModNotFound);
        return nullptr;
    }
    Machine& m = machine();
    if (!name || !namesDirectDraw(name) || !m.config.ddrawPresent) {
        setLastError(ErrorModNotFound);
        return nullptr;
    }
    // A repeated load returns the existing handle and adds a reference, so each successful load
    // needs its own FreeLibrary.
    for (auto& [id, module] : m.modules)
        if (module->name == "ddraw.dll") {
            ++module->references;
            return toHandle<Module>(id);
        }
    const uint32_t id = newHandle();
    auto module = std::make_unique<ModuleObj>();
    // The fixed spelling is stored whatever path or case was asked for, because the search above
    // compares it exactly.
    module->name = "ddraw.dll";
    module->references = 1;
    m.modules[id] = std::move(module);
    return toHandle<Module>(id);
}

Proc GetProcAddress(Module module, const char* name) {
    if (injectedFailure(Call::GetProcAddress)) {
        setLastError(ErrorProcNotFound);
        return nullptr;
    }
    // The handle is checked before the name, so a stale module reports ErrorInvalidHandle even for
    // an unknown function. The range test below must stay ahead of strcmp, which would read
    // through an ordinal or null as if it were a string.
    if (!findModule(fromHandle(module))) {
        setLastError(ErrorInvalidHandle);
        return nullptr;
    }
    // Ordinals (values below 0x10000) are not exported.
    if (reinterpret_cast<uintptr_t>(name) < 0x10000 || std::strcmp(name, "DirectDrawCreate") ||
        !machine().config.ddrawHasCreate) {
        setLastError(ErrorProcNotFound);
        return nullptr;
    }
    return reinterpret_cast<Proc>(&simDirectDrawCreate);
}

Bool FreeLibrary(Module module) {
    if (injectedFailure(Call::FreeLibrary)) {
        setLastError(ErrorInvalidHandle);
        return 0;
    }
    Machine& m = machine();
    ModuleObj* found = findModule(fromHandle(module));
    if (!found) {
        setLastError(ErrorInvalidHandle);
        return 0;
    }
    // Erasing destroys the object behind found. The old handle is then unknown, and a later load
    // gets a new one.
    if (--found->references == 0) m.modules.erase(fromHandle(module));
    return 1;
}

uint32_t SetErrorMode(uint32_t mode) {
    // An injected failure leaves the mode unchanged.
    if (injectedFailure(Call::SetErrorMode)) return 0;
    Machine& m = machine();
    const uint32_t previous = m.errorMode;
    m.errorMode = mode;
    return previous;
}

// Reading does not clear the code, and successful calls here do not reset it, so it is meaningful
// only after a failure.
uint32_t GetLastError() {
    if (injectedFailure(Call::GetLastError)) return 0;
    return machine().lastError;
}

}  // namespace plat
