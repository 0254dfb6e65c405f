// Calling conventions and basic ABI facts shared by the device, the platform layer and the host.
#pragma once

#include <cstddef>
#include <cstdint>

static_assert(sizeof(void*) == 4, "the host records carry 4-byte pointers: build for i386");

// Every entry the device hands to the host is a plain C (cdecl) function.
#define KX_CDECL __attribute__((cdecl))
// Window procedures and DirectDraw callbacks use the system's standard call.
#define KX_STDCALL __attribute__((stdcall))

// Pins a record field to the byte offset the host relies on.
#define KX_AT(Record, field, offset) static_assert(offsetof(Record, field) == (offset), #Record "." #field)
