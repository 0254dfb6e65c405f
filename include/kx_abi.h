/* Calling conventions, fixed-width types and the compile-time layout checks shared by every
   record header. These headers are the one definition of the host records: a C host
   (C99 or later) and a C++ host (C++17 or later) include them as they are, and the device is
   built against them.
   Every record is little-endian with 4-byte pointers: build the host for 32-bit x86
   (gcc -m32, or a 32-bit Windows compiler). */
#ifndef KX_ABI_H
#define KX_ABI_H

#include <stddef.h>
#include <stdint.h>

/* Every entry the device hands to the host, and every memory service the host hands to the
   device, is a plain C (cdecl) function. */
#if defined(_MSC_VER)
#define KX_CDECL __cdecl
#define KX_STDCALL __stdcall
#else
#define KX_CDECL __attribute__((cdecl))
/* Window procedures and DirectDraw callbacks use the system's standard call. */
#define KX_STDCALL __attribute__((stdcall))
#endif

/* Compile-time checks: KX_AT pins a record field to the byte offset the device and the host
   rely on, KX_SIZE a record's size. C99 has no static_assert, so there a failed check is an
   array of negative size named after the record and the line. */
#ifdef __cplusplus
#define KX_CHECK(condition, Name, what) static_assert(condition, what)
#else
#define KX_CHECK_JOIN2(a, b) a##b
#define KX_CHECK_JOIN(a, b) KX_CHECK_JOIN2(a, b)
#define KX_CHECK(condition, Name, what) \
    typedef char KX_CHECK_JOIN(kx_check_##Name##_line_, __LINE__)[(condition) ? 1 : -1]
#endif
#define KX_AT(Record, field, offset) KX_CHECK(offsetof(Record, field) == (offset), Record, #Record "." #field)
#define KX_SIZE(Record, size) KX_CHECK(sizeof(Record) == (size), Record, "sizeof " #Record)

/* The host records carry 4-byte pointers: build for i386. */
KX_CHECK(sizeof(void*) == 4, pointers_of_4_bytes, "the host records carry 4-byte pointers: build for i386");

/* An enumeration of constants; C++ gives it the stated underlying type, C (whose enumeration
   constants are int) the same values. */
#ifdef __cplusplus
#define KX_ENUM(Name, Type) enum Name : Type
#else
#define KX_ENUM(Name, Type) enum Name
#endif

/* The record names, declared once here (C99 allows a typedef only once); each record header
   defines its struct. ShadeSet and PresentRecord are the device's own: a host keeps and hands
   back pointers to them and never looks inside. */
typedef struct EngineInstance EngineInstance;
typedef struct DeviceRecord DeviceRecord;
typedef struct DeviceDescription DeviceDescription;
typedef struct CameraRecord CameraRecord;
typedef struct RasterRecord RasterRecord;
typedef struct PolygonRecord PolygonRecord;
typedef struct VertexRecord VertexRecord;
typedef struct MaterialRecord MaterialRecord;
typedef struct TextureDescriptor TextureDescriptor;
typedef struct OpenOption OpenOption;
typedef struct DisplayModeEntry DisplayModeEntry;
typedef struct ShadeSet ShadeSet;
typedef struct PresentRecord PresentRecord;

#endif /* KX_ABI_H */
