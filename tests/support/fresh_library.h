// What the tests of load-time behaviour (the diagnostic log, session traces) share: a temporary
// path of this process, a file read whole, and a library loaded afresh — a copy under a name of
// its own, so that its load-time reads run again — with environment variables set only while it
// loads, and a device started through its _kxdev.
#pragma once

#include <dlfcn.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "host/engine_host.h"
#include "kxdev.h"

namespace kxtest {

// The temporary folder's `name`-PID.
inline std::filesystem::path tempPath(const std::string& name) {
    return std::filesystem::temp_directory_path() / (name + "-" + std::to_string(getpid()));
}

// The file's bytes, or none when it cannot be read.
inline std::vector<uint8_t> readFileBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}
inline std::string readFileText(const std::filesystem::path& path) {
    const std::vector<uint8_t> bytes = readFileBytes(path);
    return {bytes.begin(), bytes.end()};
}

// A copy of `libraryPath` named `copyName` in the temporary folder, loaded with `variables` set in
// the environment during the load only; unloaded and removed when it goes. handle() is null when
// the load failed (error() says why).
class FreshLibrary {
public:
    using Variables = std::vector<std::pair<const char*, std::string>>;
    FreshLibrary(const char* libraryPath, const std::string& copyName, const Variables& variables = {})
        : copy_(tempPath(copyName)) {
        std::filesystem::copy_file(libraryPath, copy_, std::filesystem::copy_options::overwrite_existing);
        for (const auto& [name, value] : variables) setenv(name, value.c_str(), 1);
        handle_ = dlopen(copy_.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!handle_) error_ = dlerror();
        for (const auto& variable : variables) unsetenv(variable.first);
    }
    ~FreshLibrary() {
        if (handle_) dlclose(handle_);
        std::filesystem::remove(copy_);
    }
    FreshLibrary(const FreshLibrary&) = delete;
    FreshLibrary& operator=(const FreshLibrary&) = delete;

    void* handle() const { return handle_; }
    const std::string& error() const { return error_; }
    // The library's _kxdev, or null.
    KxdevFn kxdev() const { return handle_ ? reinterpret_cast<KxdevFn>(dlsym(handle_, "_kxdev")) : nullptr; }

private:
    std::filesystem::path copy_;
    void* handle_ = nullptr;
    std::string error_;
};

// A device started through `kxdev` for `engine`, as a host starts it: true when _kxdev gave a
// DeviceInit and that accepted the engine's record.
inline bool startDevice(KxdevFn kxdev, host::Engine& engine) {
    if (!kxdev) return false;
    const DeviceInitFn init = kxdev("MSWindows", nullptr, &engine.instance);
    return init && init(&engine.instance.device) == 1;
}

}  // namespace kxtest
