// Dialog, menu and accelerator templates read back into records, and
// damaged templates refused without reading past their end.
#include <gtest/gtest.h>
#include <windows.h>

#include <random>
#include <vector>

#include "platform/res_ids.h"
#include "res/resources.h"
#include "res/templates.h"

namespace {

std::vector<uint8_t> data_of(LPCSTR name, LPCSTR type) {
  plat::res::Data d;
  DWORD error = 0;
  EXPECT_TRUE(plat::res::find(nullptr, type, name, &d, &error)) << name;
  return std::vector<uint8_t>(d.bytes, d.bytes + d.size);
}

TEST(ResTemplates, DialogsReadBack) {
  auto raw = data_of("TestDialog", RT_DIALOG);
  plat::res::DialogTemplate d;
  ASSERT_TRUE(plat::res::parse_dialog(raw.data(), raw.size(), &d));
  EXPECT_FALSE(d.extended);
  EXPECT_EQ(d.title, "Test dialog");
  EXPECT_EQ(d.menu.text, "TestMenu");
  EXPECT_TRUE(d.cls.empty());
  EXPECT_TRUE(d.has_font);
  EXPECT_EQ(d.point_size, 8);
  EXPECT_EQ(d.face, "MS Sans Serif");
  EXPECT_EQ(d.cx, 200);
  ASSERT_EQ(d.items.size(), 18u);
  EXPECT_EQ(d.items[0].id, 0xFFFFu);
  EXPECT_EQ(d.items[0].title.text, "&Name:");
  EXPECT_TRUE(d.items[3].cls.is_id);
  EXPECT_EQ(d.items[3].cls.id, 0x81);
  EXPECT_EQ(d.items[3].id, static_cast<uint32_t>(TC_EDIT));
  EXPECT_EQ(d.items[14].title.text, "TrainIcon");
  EXPECT_EQ(d.items[15].cls.text, "msctls_trackbar32");
  EXPECT_TRUE(d.items[17].title.is_id);
  EXPECT_EQ(d.items[17].title.id, 7);

  raw = data_of("ExDialog", RT_DIALOG);
  ASSERT_TRUE(plat::res::parse_dialog(raw.data(), raw.size(), &d));
  EXPECT_TRUE(d.extended);
  EXPECT_EQ(d.help_id, 77u);
  EXPECT_EQ(d.cls.text, "MyClass");
  EXPECT_EQ(d.weight, 700);
  EXPECT_TRUE(d.italic);
  EXPECT_EQ(d.face, "Courier New");
  ASSERT_EQ(d.items.size(), 1u);
  EXPECT_EQ(d.items[0].help_id, 55u);
  EXPECT_EQ(d.items[0].exstyle, 0x200u);
}

TEST(ResTemplates, MenusReadBack) {
  auto raw = data_of("TestMenu", RT_MENU);
  std::vector<plat::res::MenuEntry> m;
  bool extended = true;
  ASSERT_TRUE(plat::res::parse_menu(raw.data(), raw.size(), &m, &extended));
  EXPECT_FALSE(extended);
  ASSERT_EQ(m.size(), 3u);
  EXPECT_TRUE(m[0].popup);
  EXPECT_EQ(m[0].text, "&File");
  ASSERT_EQ(m[0].items.size(), 3u);
  EXPECT_EQ(m[0].items[0].text, "&Open\tCtrl+O");
  EXPECT_EQ(m[0].items[0].id, static_cast<uint32_t>(TM_OPEN));
  EXPECT_TRUE(m[0].items[1].separator);
  EXPECT_EQ(m[0].items[2].flags, 0x1u);  // GRAYED, without MF_END
  EXPECT_EQ(m[1].items[2].flags, 0x42u);
  EXPECT_FALSE(m[2].popup);
  EXPECT_EQ(m[2].flags, 0x4000u);

  raw = data_of("TestMenuEx", RT_MENU);
  ASSERT_TRUE(plat::res::parse_menu(raw.data(), raw.size(), &m, &extended));
  EXPECT_TRUE(extended);
  ASSERT_EQ(m.size(), 1u);
  EXPECT_EQ(m[0].id, 200u);
  EXPECT_EQ(m[0].help_id, 5u);
  ASSERT_EQ(m[0].items.size(), 2u);
  EXPECT_EQ(m[0].items[0].state, 8u);
  EXPECT_TRUE(m[0].items[1].separator);
}

TEST(ResTemplates, AcceleratorsReadBack) {
  auto raw = data_of("TestAccel", RT_ACCELERATOR);
  std::vector<plat::res::AccelEntry> a;
  ASSERT_TRUE(plat::res::parse_accelerators(raw.data(), raw.size(), &a));
  ASSERT_EQ(a.size(), 4u);
  EXPECT_EQ(a[0].key, 3);
  EXPECT_EQ(a[2].flags, 0x09);
  EXPECT_EQ(a[3].flags, 0x17);  // the end mark is not a flag
  EXPECT_EQ(a[3].cmd, TM_RUN);
}

// Cut short or scrambled, a template is refused or read within bounds
// (the sanitizers watch the reads).
TEST(ResTemplates, DamagedTemplatesStayInBounds) {
  struct Source {
    LPCSTR name, type;
  } sources[] = {{"TestDialog", RT_DIALOG}, {"ExDialog", RT_DIALOG}, {"TestMenu", RT_MENU},
                 {"TestMenuEx", RT_MENU},   {"TestAccel", RT_ACCELERATOR}};
  auto parse = [](LPCSTR type, const std::vector<uint8_t>& b) {
    const uint8_t* p = b.empty() ? nullptr : b.data();
    if (type == RT_DIALOG) {
      plat::res::DialogTemplate d;
      return plat::res::parse_dialog(p, b.size(), &d);
    }
    if (type == RT_MENU) {
      std::vector<plat::res::MenuEntry> m;
      return plat::res::parse_menu(p, b.size(), &m, nullptr);
    }
    std::vector<plat::res::AccelEntry> a;
    return plat::res::parse_accelerators(p, b.size(), &a);
  };
  std::mt19937 rng(5);
  for (const auto& s : sources) {
    auto raw = data_of(s.name, s.type);
    ASSERT_TRUE(parse(s.type, raw)) << s.name;
    for (size_t n = 0; n + 3 < raw.size(); ++n) {
      // A copy of exactly n bytes, so that a read past it is caught.
      std::vector<uint8_t> cut(raw.begin(), raw.begin() + n);
      cut.shrink_to_fit();
      EXPECT_FALSE(parse(s.type, cut)) << s.name << " cut to " << n;
    }
    for (int round = 0; round < 500; ++round) {
      auto bad = raw;
      for (int k = 0; k < 3; ++k) bad[rng() % bad.size()] = static_cast<uint8_t>(rng());
      parse(s.type, bad);
    }
  }
}

}  // namespace
