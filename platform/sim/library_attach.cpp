// At load the Linux library records its own handle, as the Windows loader's attach would.
#include <dlfcn.h>

#include "platform/platform.h"

namespace {

__attribute__((constructor)) void recordLibraryModule() {
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&recordLibraryModule), &info))
        plat::libraryModule = reinterpret_cast<plat::Module>(info.dli_fbase);
}

}  // namespace
