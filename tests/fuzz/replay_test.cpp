// Runs a fuzz entry over its committed seed corpus, so every build exercises it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

// Each fuzz entry names its own suite, so the replays stay apart in the test list.
TEST(TESSALY_FUZZ_SUITE, EverySeedRunsThrough) {
  size_t seeds = 0;
  for (const auto& entry : std::filesystem::directory_iterator(TESSALY_FUZZ_CORPUS)) {
    std::ifstream in(entry.path(), std::ios::binary);
    const std::vector<uint8_t> bytes(std::istreambuf_iterator<char>(in), {});
    EXPECT_EQ(LLVMFuzzerTestOneInput(bytes.data(), bytes.size()), 0) << entry.path();
    ++seeds;
  }
  EXPECT_GE(seeds, 3u);
}
