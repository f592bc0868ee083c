// Runs the fuzz entry over the committed workbooks and a few damaged forms of them, so the normal
// build exercises it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

TEST(WorkbookFuzzReplay, EveryFixtureAndItsDamagedFormsRunThrough)
{
    size_t seeds = 0;
    for (const auto& entry : std::filesystem::directory_iterator(WORKBOOK_FIXTURES)) {
        const auto ext = entry.path().extension();
        if (ext != ".xls" && ext != ".xlsx") continue;
        std::ifstream in(entry.path(), std::ios::binary);
        const std::vector<uint8_t> bytes(std::istreambuf_iterator<char>(in), {});
        EXPECT_EQ(LLVMFuzzerTestOneInput(bytes.data(), bytes.size()), 0) << entry.path();
        // Cut short at several places, and with bytes flipped through the middle.
        for (size_t cut : {size_t{8}, bytes.size() / 3, bytes.size() / 2, bytes.size() - 1}) {
            EXPECT_EQ(LLVMFuzzerTestOneInput(bytes.data(), cut), 0) << entry.path() << " cut at " << cut;
        }
        std::vector<uint8_t> flipped = bytes;
        for (size_t i = 512; i < flipped.size(); i += 97) flipped[i] ^= 0x5A;
        EXPECT_EQ(LLVMFuzzerTestOneInput(flipped.data(), flipped.size()), 0) << entry.path() << " flipped";
        ++seeds;
    }
    EXPECT_GE(seeds, 4u);
}
