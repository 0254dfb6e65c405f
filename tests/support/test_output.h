// Where tests write what they leave for a person to look at (the frames of a failed golden
// comparison, the samples' frames): a folder of the build tree, never the source tree.
#pragma once

#include <filesystem>
#include <string>

namespace kxtest {

// KX_TEST_OUTPUT_DIR/name, the folder made when missing.
inline std::string testOutputPath(const std::string& name) {
    const std::filesystem::path dir = KX_TEST_OUTPUT_DIR;
    std::filesystem::create_directories(dir);
    return (dir / name).string();
}

}  // namespace kxtest
