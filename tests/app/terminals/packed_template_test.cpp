// The database form of a fingerprint template: packing and unpacking as a table of values.

#include "app/terminals/packed_template.h"

#include <gtest/gtest.h>
#include <limits>

using namespace tessaly::terminals;

namespace {

QByteArray bytes(std::initializer_list<int> values)
{
    QByteArray out;
    // The cast keeps the low eight bits, so a value above 127 such as 0xE8 goes in as its byte
    // pattern.
    for (int v : values) out.append(static_cast<char>(v));
    return out;
}

struct Case {
    qint32 element;
    QByteArray packed;
};

TEST(PackedTemplate, EachElementPacksAndComesBack)
{
    // An entry is a sign byte, 1 for zero and above and 0 below, then the magnitude in four bytes,
    // highest first: 1000 is 3 * 256 + 232, hence 3, 0xE8. The minimum's magnitude, 2^31, does not
    // fit a positive qint32.
    const Case cases[] = {
        {1000, bytes({1, 0, 0, 3, 0xE8})},
        {-2, bytes({0, 0, 0, 0, 2})},
        {0, bytes({1, 0, 0, 0, 0})},
        {2147483647, bytes({1, 0x7F, 0xFF, 0xFF, 0xFF})},
        {std::numeric_limits<qint32>::min(), bytes({0, 0x80, 0, 0, 0})},
        {-1, bytes({0, 0, 0, 0, 1})},
    };
    for (const Case& c : cases) {
        std::vector<qint32> elements(kTemplateElements, 0);
        elements[7] = c.element;
        const QByteArray packed = Pack_Template(elements);
        ASSERT_EQ(packed.size(), kPackedTemplateSize);
        // Element 7 starts at byte 5 * 7 = 35.
        EXPECT_EQ(packed.mid(35, 5), c.packed) << c.element;
        EXPECT_EQ(packed.at(2295), 0);
        const auto back = Unpack_Template(packed);
        ASSERT_TRUE(back);
        EXPECT_EQ(*back, elements) << c.element;
    }
}

TEST(PackedTemplate, AllZerosAndTheTrailingByte)
{
    const QByteArray packed = Pack_Template(std::vector<qint32>(kTemplateElements, 0));
    for (int i = 0; i < kTemplateElements; ++i) EXPECT_EQ(packed.mid(5 * i, 5), bytes({1, 0, 0, 0, 0})) << i;
    // Packing writes sign 1 for zero, but sign 0 over a zero magnitude must read as zero too.
    const auto zeros = Unpack_Template(QByteArray(kPackedTemplateSize, '\0'));
    ASSERT_TRUE(zeros);
    EXPECT_EQ(*zeros, std::vector<qint32>(kTemplateElements, 0));
}

TEST(PackedTemplate, SignBytesOtherThanZeroReadPositive)
{
    QByteArray packed(kPackedTemplateSize, '\0');
    packed.replace(0, 5, bytes({7, 0, 0, 1, 0}));
    packed.replace(5, 5, bytes({0, 0, 0, 1, 0}));
    // Where char is signed 0xFF is negative, so the sign byte has to be compared with zero, not
    // tested for being greater.
    packed.replace(10, 5, bytes({0xFF, 0, 0, 0, 9}));
    const auto back = Unpack_Template(packed);
    ASSERT_TRUE(back);
    EXPECT_EQ((*back)[0], 256);
    EXPECT_EQ((*back)[1], -256);
    EXPECT_EQ((*back)[2], 9);
}

TEST(PackedTemplate, AValueShorterThanItsLastEntryIsRefused)
{
    // One byte less than 459 entries of five leaves the last entry incomplete.
    EXPECT_FALSE(Unpack_Template(QByteArray(2294, '\1')));
    EXPECT_FALSE(Unpack_Template(QByteArray()));
    // The trailing byte is never read.
    EXPECT_TRUE(Unpack_Template(QByteArray(2295, '\1')));
}

} // namespace
