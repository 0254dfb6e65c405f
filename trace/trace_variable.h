// The environment variable the diagnostic twin reads at load: the file it appends its trace to.
#pragma once

namespace trace {

inline constexpr const char* kTraceVariable = "KXMMXDEV_TRACE";

}  // namespace trace
