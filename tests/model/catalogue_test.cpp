#include "model/catalogue.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace {

struct CatalogueTest : ::testing::Test {
  void SetUp() override {
    ASSERT_TRUE(AllocGlobalTables());
    LoadTrackConnections();
  }
  void TearDown() override { FreeGlobalTables(); }
};

std::string Exits(int type, int state, int orientation) {
  std::string s;
  for (int e = 0; e < 4; ++e) {
    BYTE x = TrackConnectionTable[type][state][orientation][e];
    s += x == 255 ? '-' : char('0' + x);
  }
  return s;
}

// Orientation-0 patterns, written from the element list, per state 0 / 1 / 2 ("" = closed).
const std::map<std::string, std::string> kPattern = {
    {"H", "-3-1"}, {"V", "2-0-"}, {"TR", "10--"}, {"BL", "--32"}, {"X", "2301"}, {"TRBL", "1032"},
    {"T7S", "13-1"}, {"T7T", "10-1"}, {"T8S", "-311"}, {"T8T", "-211"}, {"", "----"}};

struct Row { int type; const char* s0; const char* s1; const char* s2; };
const Row kRows[] = {
    {0, "", "", ""},      {1, "H", "", ""},     {2, "H", "", ""},        {3, "H", "H", "H"},
    {4, "X", "X", "X"},   {5, "X", "", ""},     {6, "TR", "", ""},       {7, "T7S", "T7S", "T7T"},
    {8, "T8S", "T8S", "T8T"}, {9, "X", "X", "TRBL"}, {10, "H", "", ""},  {11, "H", "H", "H"},
    {12, "H", "H", "H"},  {13, "H", "H", "H"},  {14, "TRBL", "", ""},    {15, "TR", "", ""},
    {16, "TR", "", ""},   {17, "", "", ""},     {18, "H", "H", "H"},     {19, "H", "H", "H"},
    {20, "H", "H", "H"},  {21, "BL", "BL", "BL"}, {22, "TR", "TR", "TR"}, {23, "BL", "BL", "BL"},
    {24, "TR", "TR", "TR"}, {25, "H", "", ""},  {26, "TR", "", ""},      {27, "H", "", ""},
    {28, "V", "", ""},    {29, "TR", "", ""},   {30, "H", "H", "H"},     {31, "H", "H", "H"},
    {32, "H", "H", "H"},  {33, "H", "H", "H"},  {34, "H", "H", "H"},     {35, "H", "H", "H"},
    {36, "TR", "TR", "TR"}, {37, "TR", "TR", "TR"}, {38, "TR", "TR", "TR"}, {39, "TR", "TR", "TR"},
    {40, "TR", "TR", "TR"}, {41, "TR", "TR", "TR"}, {42, "TR", "", ""},  {43, "TR", "", ""},
    {44, "TR", "", ""},   {45, "TR", "", ""},   {46, "H", "", ""},       {47, "BL", "", ""},
    {48, "", "", ""}};

TEST_F(CatalogueTest, OrientationZeroFollowsTheElementList) {
  for (const Row& r : kRows) {
    EXPECT_EQ(Exits(r.type, 0, 0), kPattern.at(r.s0)) << "type " << r.type;
    EXPECT_EQ(Exits(r.type, 1, 0), kPattern.at(r.s1)) << "type " << r.type;
    EXPECT_EQ(Exits(r.type, 2, 0), kPattern.at(r.s2)) << "type " << r.type;
  }
}

TEST_F(CatalogueTest, InvariantsHoldForEveryEntry) {
  for (int t = 0; t < 64; ++t)
    for (int o = 0; o < 4; ++o) {
      EXPECT_EQ(Exits(t, 3, o), "----") << "state 3 of type " << t;
      if (t >= 49) {
        for (int s = 0; s < 3; ++s)
          EXPECT_EQ(Exits(t, s, o), "----") << "unused type " << t;
      }
      for (int s = 0; s < 4; ++s)
        for (int e = 0; e < 4; ++e) {
          BYTE x = TrackConnectionTable[t][s][o][e];
          BYTE turned = TrackConnectionTable[t][s][(o + 1) % 4][(e + 1) % 4];
          EXPECT_EQ(turned, x == 255 ? 255 : (x + 1) % 4) << t << " " << s << " " << o << " " << e;
        }
    }
}

TEST_F(CatalogueTest, TurnoutAndTurnedElements) {
  // Points at the right: steered by the state; the heels always lead to the points.
  EXPECT_EQ(Exits(7, 0, 0), "13-1");
  EXPECT_EQ(Exits(7, 1, 0), "13-1");
  EXPECT_EQ(Exits(7, 2, 0), "10-1");
  EXPECT_EQ(Exits(7, 2, 1), "221-");
  EXPECT_EQ(Exits(28, 0, 1), kPattern.at("H"));
  EXPECT_EQ(Exits(2, 0, 1), kPattern.at("V"));
  EXPECT_EQ(Exits(4, 1, 0), kPattern.at("X"));
  EXPECT_EQ(Exits(2, 1, 0), "----");  // plain track only passes in state 0
}

}  // namespace
