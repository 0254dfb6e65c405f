// The Windows side of the platform interface: the plat records are the system's records with
// other names, and plat handles are the system's handles cast. Only platform/win32/ includes this.
#pragma once

#include <windows.h>
#include <ddraw.h>

#include <cstddef>
#include <type_traits>

#include "platform/platform.h"

namespace plat::win32 {

// A plat handle and the system handle it stands for are the same pointer.
template <class To, class From>
To cast(From handle) {
    static_assert(std::is_pointer_v<To> && std::is_pointer_v<From>);
    return reinterpret_cast<To>(handle);
}

// Pins a plat record to the layout of the system record it is passed as.
#define KX_SAME_LAYOUT(Plat, System) \
    static_assert(sizeof(Plat) == sizeof(System) && alignof(Plat) <= alignof(System), #Plat " is " #System)
#define KX_SAME_FIELD(Plat, field, System, systemField)                                              \
    static_assert(offsetof(Plat, field) == offsetof(System, systemField) &&                             \
                      sizeof(Plat::field) == sizeof(System::systemField),                               \
                  #Plat "." #field " is " #System "." #systemField)

}  // namespace plat::win32
