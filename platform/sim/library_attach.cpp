// At load the Linux library records its own handle, as the Windows loader's attach would.
#include <dlfcn.h>

#include "entry/entry_state.h"

namespace {

__attribute__((constructor)) void recordModuleInstance() {
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&recordModuleInstance), &info))
        kx::moduleInstance = reinterpret_cast<plat::Module>(info.dli_fbase);
}

}  // namespace
