// scripts/check-layouts, the check that every host record is laid out once: it passes on this tree
// and names the lines of a second layout planted beside a copy of include/.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

// The check's exit status and what it printed.
int runCheck(const std::string& root, std::string& output) {
    const std::string command = std::string("bash ") + KX_SOURCE_DIR + "/scripts/check-layouts " + root + " 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return -1;
    char buffer[512];
    output.clear();
    while (std::fgets(buffer, sizeof buffer, pipe)) output += buffer;
    const int status = pclose(pipe);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(RecordLayouts, EachRecordIsLaidOutOnceInThisTree) {
    std::string output;
    EXPECT_EQ(runCheck(KX_SOURCE_DIR, output), 0) << output;
}

TEST(RecordLayouts, ASecondLayoutOutsideIncludeIsNamed) {
    namespace fs = std::filesystem;
    const fs::path root = fs::temp_directory_path() / ("kx_layouts-" + std::to_string(getpid()));
    fs::remove_all(root);
    fs::create_directories(root / "host");
    fs::copy(fs::path(KX_SOURCE_DIR) / "include", root / "include");
    const struct {
        const char* file;
        const char* text;
    } plants[] = {
        // Split where the check would otherwise find them in this file.
        {"host/copy.h", "struct Camera" "Record {\n    int32_t width;\n};\n"},
        {"host/typedef.h", "typedef struct {\n    uint32_t code;\n" "} OpenOption;\n"},
        {"host/pin.cpp", "KX_" "AT(RasterRecord, kind, 0);\n"},
        {"host/assert.cpp", "static_assert(offsetof" "(VertexRecord, screenX) == 24);\n"},
    };
    std::string output;
    ASSERT_EQ(runCheck(root.string(), output), 0) << "a copy of include/ alone passes: " << output;
    for (const auto& plant : plants) {
        std::ofstream(root / plant.file) << plant.text;
        EXPECT_NE(runCheck(root.string(), output), 0) << plant.file;
        EXPECT_NE(output.find(plant.file), std::string::npos) << output;
        fs::remove(root / plant.file);
    }
    fs::remove_all(root);
}

}  // namespace
