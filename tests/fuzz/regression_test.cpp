// Every input the fuzzers kept is replayed through its target in the normal test suite.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "fuzz_targets.h"

namespace quendar::fuzz {
namespace {

// Hands each file of the target's corpus folder to the target as raw bytes, in whatever order the
// file system lists them.
void ReplayCorpus(const char* name, void (*target)(const std::uint8_t*, std::size_t)) {
    const std::filesystem::path folder = std::filesystem::path(QUENDAR_FUZZ_CORPUS) / name;
    int replayed = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        // Binary mode keeps line breaks as stored, since the field targets split at them.
        std::ifstream file(entry.path(), std::ios::binary);
        const std::string bytes{std::istreambuf_iterator<char>(file), {}};
        SCOPED_TRACE(entry.path().string());
        target(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
        ++replayed;
    }
    // Without this count an empty folder would pass with nothing replayed.
    EXPECT_GT(replayed, 0) << "no corpus in " << folder;
}

TEST(FuzzCorpus, ReadNumber) { ReplayCorpus("read_number", ReadNumberTarget); }
TEST(FuzzCorpus, Experiment) { ReplayCorpus("experiment", ExperimentTarget); }
TEST(FuzzCorpus, Evaluation) { ReplayCorpus("evaluation", EvaluationTarget); }

}  // namespace
}  // namespace quendar::fuzz
