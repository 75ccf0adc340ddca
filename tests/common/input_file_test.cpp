#include "common/input_file.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace quendar {
namespace {

class InputFileTest : public ::testing::Test {
  protected:
    void SetUp() override {
        char path[] = "/tmp/quendar-input-file-XXXXXX";
        folder_ = mkdtemp(path);
    }
    void TearDown() override { std::system(("rm -rf " + folder_).c_str()); }
    std::string folder_;
};

// Only a regular file is opened; everything else says why not, without reading a byte.
TEST_F(InputFileTest, RefusesWhatIsNoRegularFile) {
    const struct {
        std::string path;
        std::string problem;
        bool openFailed;
    } cases[] = {
        {"", "has no name", false},
        {folder_, "is a directory", false},
        {"/dev/zero", "is not a regular file (a device, a pipe or a socket)", false},
        {folder_ + "/missing.json", "No such file or directory", true},
    };
    for (const auto& c : cases) {
        InputFile file(c.path);
        EXPECT_FALSE(file.IsOpen()) << c.path;
        EXPECT_EQ(file.Problem(), c.problem) << c.path;
        EXPECT_EQ(file.OpenFailed(), c.openFailed) << c.path;
        std::string text;
        EXPECT_EQ(file.ReadAll(text, 10), InputFile::Status::Failed) << c.path;
    }
    EXPECT_EQ(InputFile(folder_).Refusal("scenario file", folder_),
              "The scenario file " + folder_ + " is a directory.");
    EXPECT_EQ(InputFile("").Refusal("scenario file", ""), "The scenario file has no name.");
}

// Lines lose their breaks (a carriage return too), the last may lack one; a line or a file
// longer than its bound is refused once the bound is passed, whatever size the file claims.
TEST_F(InputFileTest, ReadsWithinItsBounds) {
    const std::string path = folder_ + "/lines.txt";
    std::ofstream(path, std::ios::binary) << "ab\r\ncd\n\nlast";
    const auto lines = [&](std::size_t maxLength) {
        InputFile file(path);
        std::vector<std::string> read;
        std::string line;
        InputFile::Status status;
        while ((status = file.NextLine(line, maxLength)) == InputFile::Status::Read)
            read.push_back(line);
        read.push_back(status == InputFile::Status::End ? "(end)" : "(too long)");
        return read;
    };
    EXPECT_EQ(lines(4), (std::vector<std::string>{"ab", "cd", "", "last", "(end)"}));
    EXPECT_EQ(lines(3), (std::vector<std::string>{"ab", "cd", "", "(too long)"}));

    std::string text;
    EXPECT_EQ(InputFile(path).ReadAll(text, 12), InputFile::Status::Read);
    EXPECT_EQ(text, "ab\r\ncd\n\nlast");
    EXPECT_EQ(InputFile(path).ReadAll(text, 11), InputFile::Status::TooLong);
    // A file of the system's own claims no size at all: the bound holds while reading.
    InputFile status("/proc/self/status");
    ASSERT_TRUE(status.IsOpen()) << status.Problem();
    EXPECT_EQ(status.ReadAll(text, 10), InputFile::Status::TooLong);
}

}  // namespace
}  // namespace quendar
