// The environment variable the diagnostic twin reads at load: the file it appends its trace to.
#pragma once

namespace trace {

inline constexpr const char* kTraceVariable = "KXMMXDEV_TRACE";
// Set as well (to any value), the recorder also hashes the frame after every call that draws, so
// that a replay can name the first call after which its frame differs. Slow: for diagnosis.
inline constexpr const char* kTraceEachCallVariable = "KXMMXDEV_TRACE_EACH_CALL";

}  // namespace trace
