#include <windows.h>

#include "kernel/handles.h"

#include <gtest/gtest.h>

#include <set>

namespace {

struct Thing : plat::Object {
  static constexpr plat::Kind kKind = plat::Kind::Kernel;
  static constexpr uint16_t kType = plat::ktype::Event;
  int n = 0;
};

TEST(Handles, StaleAndMistypedValuesFindNothing) {
  plat::HandleTable t(plat::Kind::Gdi);
  auto obj = std::make_shared<Thing>();
  uint32_t h = t.insert(obj, plat::gtype::Pen);
  ASSERT_NE(h, 0u);
  EXPECT_EQ(plat::kind_of(h), plat::Kind::Gdi);
  EXPECT_EQ(t.find(h, plat::gtype::Pen), obj);
  EXPECT_EQ(t.find(h, plat::gtype::Brush), nullptr);
  EXPECT_EQ(t.find(h ^ 0x80000000u), nullptr);  // another kind
  EXPECT_EQ(t.erase(h, plat::gtype::Pen), obj);
  EXPECT_EQ(t.find(h), nullptr);
  EXPECT_EQ(t.erase(h), nullptr);
  EXPECT_EQ(t.type_of(h), 0);
  EXPECT_EQ(t.find(0), nullptr);
  EXPECT_EQ(t.find(0xFFFFFFFFu), nullptr);
}

TEST(Handles, ValuesAreNotReusedSoon) {
  plat::HandleTable t(plat::Kind::Kernel);
  std::set<uint32_t> seen;
  for (int i = 0; i < 3 * static_cast<int>(plat::HandleTable::kReuseDelay); ++i) {
    uint32_t h = t.insert(std::make_shared<Thing>(), plat::ktype::Event);
    ASSERT_NE(h, 0u);
    EXPECT_TRUE(seen.insert(h).second) << "value reused at " << i;
    t.erase(h);
  }
  EXPECT_EQ(t.size(), 0u);
}

TEST(Handles, ValuesFitIn32BitsAndRoundTrip) {
  auto obj = std::make_shared<Thing>();
  HANDLE h = plat::publish<Thing, HANDLE>(obj);
  DWORD stored = HANDLE_TO_DWORD(h);
  EXPECT_EQ(plat::lookup<Thing>(DWORD_TO_HANDLE(HANDLE, stored)), obj);
  plat::handles(plat::Kind::Kernel).erase(stored);
  EXPECT_EQ(plat::lookup<Thing>(h), nullptr);
  EXPECT_EQ(plat::lookup<Thing>(reinterpret_cast<void*>(uintptr_t{1} << 40)), nullptr);
}

}  // namespace
