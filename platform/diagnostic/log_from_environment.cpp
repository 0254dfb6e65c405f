// Linked into the diagnostic build of the library only (build/NAME/diagnostic/): reads the variable
// when the library is loaded and closes the file when it is unloaded. The shipped library has no
// such reader, so it reads no environment and writes no file.
#include <cstdlib>

#include "platform/diagnostic_log.h"

namespace kx {
namespace {

struct LogFromEnvironment {
    LogFromEnvironment() { openDiagnosticLog(std::getenv(kDiagnosticLogVariable)); }
    ~LogFromEnvironment() { closeDiagnosticLog(); }
};
const LogFromEnvironment logFromEnvironment;

}  // namespace
}  // namespace kx
