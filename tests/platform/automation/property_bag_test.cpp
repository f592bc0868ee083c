/*
 * Checks that one exchange routine serves both ways: with the loading flag it fills a struct's
 * fields from a property bag, or from defaults where the bag is empty, and without it saves them
 * into a bag, which then goes through text and back.
 */
#include <gtest/gtest.h>

#include "tessaly/automation/property_bag.h"

using namespace tessaly::automation;

namespace {

struct Props {
  int32_t port = 0, mark = 0, wait = 0;
  std::string tel;
  void exchange(PropExchange& px) {
    px.version(0x10000);
    px.i4("CommPort", port, 1);
    px.boolean("ReadMark", mark, 1);
    px.bstr("TelNumber", tel, "");
    px.i4("WaitDialTime", wait, 20);
  }
};

TEST(PropertyBag, AnEmptyBagLoadsTheDefaults) {
  PropertyBag bag;
  Props p;
  PropExchange load(bag, true);
  p.exchange(load);
  EXPECT_EQ(p.port, 1);
  EXPECT_EQ(p.mark, 1);
  EXPECT_EQ(p.tel, "");
  EXPECT_EQ(p.wait, 20);
}

TEST(PropertyBag, SavedValuesSurviveTextAndReload) {
  Props p;
  p.port = 4;
  p.mark = 0;
  p.tel = "9,%d\t\\n 55";  // texts are kept character for character
  p.wait = 35;
  PropertyBag bag;
  PropExchange save(bag, false);
  p.exchange(save);

  auto parsed = PropertyBag::parse(bag.serialize());
  ASSERT_TRUE(parsed);
  Props q;
  PropExchange load(*parsed, true);
  q.exchange(load);
  EXPECT_EQ(q.port, 4);
  EXPECT_EQ(q.mark, 0);
  EXPECT_EQ(q.tel, p.tel);
  EXPECT_EQ(q.wait, 35);
  EXPECT_EQ(parsed->read("_Version")->toI4(), 0x10000);
}

TEST(PropertyBag, MalformedTextIsRefused) {
  // In order: a number that is none, a missing value, an unknown type and an unknown escape.
  for (const char* text : {"CommPort\tI4\tabc\n", "CommPort\tI4\n", "X\tBLOB\t1\n", "T\tBSTR\ta\\q\n"})
    EXPECT_FALSE(PropertyBag::parse(text)) << text;
  EXPECT_TRUE(PropertyBag::parse(""));
}

}  // namespace
