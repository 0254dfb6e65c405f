// Windows kernel calls, forwarded.
#include "platform/win32/win32_types.h"

namespace plat {

using win32::cast;

// Passes version, library and error calls straight to the system; the leading :: picks the system
// function, as the plat one of the same name would call itself.
uint32_t GetVersion() { return ::GetVersion(); }

Module LoadLibraryA(const char* name) { return cast<Module>(::LoadLibraryA(name)); }

Proc GetProcAddress(Module module, const char* name) {
    return reinterpret_cast<Proc>(::GetProcAddress(cast<HMODULE>(module), name));
}

Bool FreeLibrary(Module module) { return ::FreeLibrary(cast<HMODULE>(module)); }

uint32_t SetErrorMode(uint32_t mode) { return ::SetErrorMode(mode); }

// Read this directly after the failing call, before another one replaces the value.
uint32_t GetLastError() { return ::GetLastError(); }

}  // namespace plat
