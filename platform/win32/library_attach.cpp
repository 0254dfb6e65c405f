// The loader's attach notification: the library records its own module handle.
#include <windows.h>

#include "entry/entry_state.h"

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) kx::moduleInstance = reinterpret_cast<plat::Module>(instance);
    return TRUE;
}
