// The loader's attach notification: the library records its own module handle.
#include <windows.h>

#include "platform/platform.h"

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) plat::libraryModule = reinterpret_cast<plat::Module>(instance);
    return TRUE;
}
