// How the background fill and the DepthBuffer clear store their spans. Chosen once at load from
// the processor check: 32-byte AVX stores where the processor and the OS support them, else
// 16-byte SSE2 stores. Narrow is the rule store for store (32-bit words and half words), kept as
// the reference. Every choice writes the same bytes.
#pragma once

#include <cstdint>

namespace kx {

enum class FillStores : uint8_t { Narrow, Sse2, Avx };

FillStores fillStores();
// Tests and benchmarks switch the stores; Avx falls back to Sse2 where the check fails.
void useFillStores(FillStores stores);

}  // namespace kx
