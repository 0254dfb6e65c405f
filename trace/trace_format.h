// The trace format (docs/trace.md): what the diagnostic twin's recorder writes and kxreplay reads.
// A trace file holds one or more sessions, each a header followed by records; every record is a
// tag byte, a 32-bit payload length and the payload, all integers little-endian. A session that
// ends cleanly ends with an End record; one whose host crashed simply stops after its last
// complete record.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace trace {

inline constexpr char kMagic[8] = {'K', 'X', 'T', 'R', 'A', 'C', 'E', '\0'};
inline constexpr uint32_t kVersion = 1;
inline constexpr size_t kHeaderBytes = 16;  // magic, version, recorder platform
inline constexpr size_t kRecordHeaderBytes = 5;  // tag, payload length

enum class RecorderPlatform : uint32_t { Windows = 1, Linux = 2 };

// Record tags.
enum class Tag : uint8_t {
    Blob = 'B',      // id, content hash, bytes: a texture, palette or pixel block, stored once
    Engine = 'E',    // shade colour, current camera, camera list
    Camera = 'C',    // the camera fields the device reads
    Raster = 'R',    // the raster fields the device reads, and who owns its pixels
    Pixels = 'P',    // a host-owned raster's pixel rows: raster id, blob id
    Material = 'M',  // opacity, colour, render mode, texels blob
    Call = 'K',      // entry, arguments; written before the device is entered
    Return = 'Q',    // the result of the call just before; with the frame's hash after it (each-call traces)
    End = 'Z',       // the session ended cleanly: the number of calls
};

// Entries: the DeviceRecord byte offset of the slot the host called, and one that is no slot.
inline constexpr uint32_t kEntryDeviceInit = 0x10000;  // DeviceInit of the named device

// Who owns a raster's pixels (Raster record).
enum class PixelOwner : uint32_t {
    None = 0,    // no pixels
    Device = 1,  // what the device last left there: the replay's own device sets them again
    Host = 2,    // a host block: its rows come in Pixels records
};

// Sizes of the fixed parts of records, for the writer and the reader alike.
inline constexpr uint32_t kCameraWords = 20;     // id, 16 fields, 3 raster ids
inline constexpr uint32_t kRasterWords = 13;     // id, 11 fields, owner
inline constexpr uint32_t kMaterialBytes = 16;   // id, opacity, render mode, 2 zero, colour, texels blob
inline constexpr uint32_t kVertexBytes = 37;     // 8 words and the clip flags
inline constexpr uint32_t kMaxListedCameras = 64;
inline constexpr uint32_t kReturnBytes = 4, kReturnWithHashBytes = 12;
inline constexpr uint32_t kMaxOptions = 256;
inline constexpr uint32_t kTexels128 = 128 * 128, kTexels16 = 16 * 16;

// ---- the content hash: four 32-bit lanes over 16-byte blocks ------------------------------------

constexpr uint32_t rotl32(uint32_t x, int r) { return (x << r) | (x >> (32 - r)); }

struct Hasher {
    static constexpr uint32_t kPrime1 = 0x9E3779B1u, kPrime2 = 0x85EBCA77u, kPrime3 = 0xC2B2AE3Du;
    uint32_t lane[4] = {0x243F6A88u, 0x85A308D3u, 0x13198A2Eu, 0x03707344u};
    uint64_t length = 0;
    uint8_t tail[16] = {};
    uint32_t tailBytes = 0;

    static uint32_t loadWord(const uint8_t* p) {
        return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
    }
    // Each lane rotates by its own amount.
    void block(const uint8_t* p) {
        lane[0] = rotl32(lane[0] + loadWord(p) * kPrime2, 13) * kPrime1;
        lane[1] = rotl32(lane[1] + loadWord(p + 4) * kPrime2, 11) * kPrime1;
        lane[2] = rotl32(lane[2] + loadWord(p + 8) * kPrime2, 15) * kPrime1;
        lane[3] = rotl32(lane[3] + loadWord(p + 12) * kPrime2, 17) * kPrime1;
    }
    void bytes(const void* data, size_t size) {
        const auto* p = static_cast<const uint8_t*>(data);
        length += size;
        if (tailBytes) {
            const size_t n = size < 16 - tailBytes ? size : 16 - tailBytes;
            std::memcpy(tail + tailBytes, p, n);
            tailBytes += uint32_t(n);
            p += n;
            size -= n;
            if (tailBytes < 16) return;
            block(tail);
            tailBytes = 0;
        }
        for (; size >= 16; p += 16, size -= 16) block(p);
        std::memcpy(tail, p, size);
        tailBytes = uint32_t(size);
    }
    // The last block padded with zero bytes, then the length folded into two mixed words.
    uint64_t finish() {
        if (tailBytes) {
            std::memset(tail + tailBytes, 0, 16 - tailBytes);
            block(tail);
            tailBytes = 0;
        }
        const uint32_t x = mix(lane[0] ^ rotl32(lane[1], 7) ^ rotl32(lane[2], 12) ^ rotl32(lane[3], 18) ^
                               uint32_t(length));
        const uint32_t y = mix((lane[1] + lane[3] * kPrime3) ^ rotl32(lane[0] ^ lane[2], 11) ^
                               uint32_t(length >> 32) ^ x);
        return uint64_t(y) << 32 | x;
    }
    static uint32_t mix(uint32_t h) {
        h ^= h >> 15;
        h *= kPrime2;
        h ^= h >> 13;
        h *= kPrime3;
        return h ^ (h >> 16);
    }
};

inline uint64_t contentHash(const void* data, size_t size) {
    Hasher h;
    h.bytes(data, size);
    return h.finish();
}

// ---- writing -------------------------------------------------------------------------------------

// One record being built: tag and length first, the payload appended, the length filled in last.
struct RecordWriter {
    std::vector<uint8_t> bytes;

    void begin(Tag tag) {
        bytes.clear();
        bytes.push_back(uint8_t(tag));
        u32(0);
    }
    void u8(uint8_t v) { bytes.push_back(v); }
    void u32(uint32_t v) {
        const uint8_t b[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
        bytes.insert(bytes.end(), b, b + 4);
    }
    void i32(int32_t v) { u32(uint32_t(v)); }
    void f32(float v) {
        uint32_t w;
        std::memcpy(&w, &v, 4);
        u32(w);
    }
    void u64(uint64_t v) {
        u32(uint32_t(v));
        u32(uint32_t(v >> 32));
    }
    void raw(const void* data, size_t size) {
        const auto* p = static_cast<const uint8_t*>(data);
        bytes.insert(bytes.end(), p, p + size);
    }
    // Fills in the payload length.
    const std::vector<uint8_t>& finish() {
        const uint32_t length = uint32_t(bytes.size() - kRecordHeaderBytes);
        for (int i = 0; i < 4; ++i) bytes[1 + i] = uint8_t(length >> (8 * i));
        return bytes;
    }
};

// ---- reading -------------------------------------------------------------------------------------

// A bounded view of a payload; a read past its end marks it failed and answers 0, so a reader
// checks `ok` once after reading a record's fields.
struct Cursor {
    const uint8_t* data = nullptr;
    size_t size = 0;
    size_t at = 0;
    bool ok = true;

    bool has(size_t n) const { return ok && size - at >= n && at <= size; }
    const uint8_t* take(size_t n) {
        if (!has(n)) {
            ok = false;
            return nullptr;
        }
        const uint8_t* p = data + at;
        at += n;
        return p;
    }
    uint8_t u8() {
        const uint8_t* p = take(1);
        return p ? *p : 0;
    }
    uint32_t u32() {
        const uint8_t* p = take(4);
        return p ? Hasher::loadWord(p) : 0;
    }
    int32_t i32() { return int32_t(u32()); }
    float f32() {
        const uint32_t w = u32();
        float v;
        std::memcpy(&v, &w, 4);
        return v;
    }
    uint64_t u64() {
        const uint64_t low = u32();
        return low | uint64_t(u32()) << 32;
    }
    bool atEnd() const { return ok && at == size; }
};

}  // namespace trace
