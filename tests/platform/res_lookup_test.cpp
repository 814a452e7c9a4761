// Resource lookup in the test program's own module, whose resources come
// from res_test.rc (every kind of statement the compiler knows).
#include <gtest/gtest.h>
#include <windows.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/res_ids.h"
#include "res/resources.h"

namespace {

// Reads the little-endian fields of resource data.
struct Fields {
  const uint8_t* base;
  size_t at = 0;
  unsigned u16() {
    unsigned v = base[at] | base[at + 1] << 8;
    at += 2;
    return v;
  }
  uint32_t u32() {
    uint32_t lo = u16();
    return lo | uint32_t(u16()) << 16;
  }
  int s16() { return static_cast<int16_t>(u16()); }
  std::string wstr() {
    std::string s;
    while (unsigned c = u16()) s += c < 0x80 ? static_cast<char>(c) : '?';
    return s;
  }
  // A text, class or menu field: "" for none, "#n" for an ordinal.
  std::string sz_or_ord() {
    unsigned first = base[at] | base[at + 1] << 8;
    if (first == 0xFFFF) {
      at += 2;
      return "#" + std::to_string(u16());
    }
    return wstr();
  }
  void align4() { at = (at + 3) & ~size_t(3); }
};

std::vector<uint8_t> resource(LPCSTR name, LPCSTR type) {
  HRSRC r = FindResourceA(nullptr, name, type);
  EXPECT_NE(r, nullptr) << (IS_INTRESOURCE(name) ? "#" + std::to_string(LOWORD(name)) : name);
  if (!r) return {};
  HGLOBAL g = LoadResource(nullptr, r);
  const auto* p = static_cast<const uint8_t*>(LockResource(g));
  EXPECT_NE(p, nullptr);
  if (!p) return {};
  return std::vector<uint8_t>(p, p + SizeofResource(nullptr, r));
}

std::vector<uint8_t> file_bytes(const char* relative) {
  std::ifstream in(std::string(KOLV_SOURCE_DIR) + "/tests/platform/" + relative, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

TEST(ResLookup, FindsByNameWithoutRegardToCaseByIdAndByHashForm) {
  for (const char* n : {"TestDialog", "TESTDIALOG", "testdialog"}) {
    HRSRC r = FindResourceA(nullptr, n, RT_DIALOG);
    EXPECT_NE(r, nullptr) << n;
    EXPECT_EQ(r, FindResourceA(GetModuleHandleA(nullptr), "TestDialog", RT_DIALOG)) << n;
  }
  HRSRC by_id = FindResourceA(nullptr, MAKEINTRESOURCEA(T_RCDATA), RT_RCDATA);
  ASSERT_NE(by_id, nullptr);
  EXPECT_EQ(FindResourceA(nullptr, "#42", RT_RCDATA), by_id);
  EXPECT_EQ(FindResourceA(nullptr, "#42", "#10"), by_id);
  EXPECT_EQ(FindResourceA(nullptr, "Gap", RT_BITMAP), FindResourceA(nullptr, "gap", RT_BITMAP));
}

TEST(ResLookup, TellsMissingNameTypeAndModuleApart) {
  struct Case {
    HMODULE module;
    LPCSTR name, type;
    DWORD error;
  } cases[] = {
      {nullptr, "NoSuchDialog", RT_DIALOG, ERROR_RESOURCE_NAME_NOT_FOUND},
      {nullptr, "TestDialog", RT_MENU, ERROR_RESOURCE_NAME_NOT_FOUND},
      {nullptr, "TestDialog", MAKEINTRESOURCEA(21), ERROR_RESOURCE_TYPE_NOT_FOUND},
      {nullptr, "TestDialog", "NOSUCHTYPE", ERROR_RESOURCE_TYPE_NOT_FOUND},
      {nullptr, "#42x", RT_RCDATA, ERROR_RESOURCE_NAME_NOT_FOUND},
      {reinterpret_cast<HMODULE>(0x7ffe1234), "TestDialog", RT_DIALOG, ERROR_INVALID_HANDLE},
  };
  for (const auto& c : cases) {
    SetLastError(0);
    EXPECT_EQ(FindResourceA(c.module, c.name, c.type), nullptr) << c.name;
    EXPECT_EQ(GetLastError(), c.error) << c.name;
  }
  // "Cannot load" is a failure of LoadResource/LockResource, not of the find.
  EXPECT_EQ(LoadResource(nullptr, reinterpret_cast<HRSRC>(0x7ffe1234)), nullptr);
  EXPECT_EQ(LockResource(reinterpret_cast<HGLOBAL>(0x7ffe1234)), nullptr);
  EXPECT_EQ(SizeofResource(nullptr, nullptr), 0u);
  EXPECT_EQ(FreeResource(nullptr), FALSE);
}

TEST(ResLookup, LoadStringConvertsToWindows1252AndTruncates) {
  struct Case {
    UINT id;
    int room;
    const char* text;
  } cases[] = {
      {TS_HELLO, 64, "Hello"},
      {TS_HELLO, 3, "He"},
      {TS_HELLO, 1, ""},
      {TS_ESCAPES, 64, "a\tb\nc \"q\" \"d\" AB \\ \xE9"},
      {TS_ACCENTS, 64, "\xC9t\xE9 \xE0 No\xEBl \x96 5 \x80"},
      {TS_SECOND, 64, "second table"},
      {TS_FAR, 64, "far block"},
      {TS_EMPTY, 64, ""},
      {999, 64, ""},    // a free slot in a block that exists
      {5000, 64, ""},   // no block at all
  };
  for (const auto& c : cases) {
    char buf[64];
    memset(buf, 'x', sizeof buf);
    int n = LoadStringA(nullptr, c.id, buf, c.room);
    EXPECT_STREQ(buf, c.text) << c.id << "/" << c.room;
    EXPECT_EQ(n, static_cast<int>(strlen(c.text))) << c.id << "/" << c.room;
  }
  char untouched = 'x';
  EXPECT_EQ(LoadStringA(nullptr, TS_HELLO, &untouched, 0), 0);
  EXPECT_EQ(untouched, 'x');
}

TEST(ResLookup, DialogTemplateHasTheStandardLayout) {
  auto d = resource("TestDialog", RT_DIALOG);
  ASSERT_FALSE(d.empty());
  Fields f{d.data()};
  // DS_MODALFRAME | WS_POPUP | WS_SYSMENU, plus WS_CAPTION for the caption
  // and DS_SETFONT for the font.
  EXPECT_EQ(f.u32(), 0x80C800C0u);
  EXPECT_EQ(f.u32(), 0u);
  unsigned count = f.u16();
  EXPECT_EQ(count, 18u);
  EXPECT_EQ(f.s16(), 10);
  EXPECT_EQ(f.s16(), 20);
  EXPECT_EQ(f.s16(), 200);
  EXPECT_EQ(f.s16(), 100);
  EXPECT_EQ(f.sz_or_ord(), "TestMenu");
  EXPECT_EQ(f.sz_or_ord(), "");
  EXPECT_EQ(f.wstr(), "Test dialog");
  EXPECT_EQ(f.u16(), 8u);
  EXPECT_EQ(f.wstr(), "MS Sans Serif");

  struct Item {
    uint32_t style, exstyle;
    int x, y, cx, cy;
    unsigned id;
    const char* cls;
    const char* text;
  } items[] = {
      {0x50020000, 0, 5, 5, 40, 8, 0xFFFF, "#130", "&Name:"},
      {0x50020002, 0, 5, 15, 40, 8, TC_NAME, "#130", "Right"},
      {0x50020081, 0, 5, 25, 40, 8, 0xFFFF, "#130", "Centre"},
      {0x50010080, 0, 50, 5, 100, 12, TC_EDIT, "#129", ""},
      {0x50010001, 0, 150, 80, 40, 14, 1, "#128", "OK"},
      {0x58010000, 0, 100, 80, 40, 14, 2, "#128", "Cancel"},
      {0x50010002, 0, 5, 40, 50, 10, TC_CHECK, "#128", "Check"},
      {0x50010003, 0, 5, 50, 50, 10, 110, "#128", "Auto check"},
      {0x50010004, 0, 60, 40, 50, 10, 111, "#128", "Radio"},
      {0x50030009, 0, 60, 50, 50, 10, 112, "#128", "Auto radio"},
      {0x50000007, 0, 55, 35, 60, 30, 0xFFFF, "#128", "Group"},
      {0x50A00003, 0, 120, 20, 40, 40, TC_LIST, "#131", ""},
      {0x50210003, 0x200, 120, 62, 40, 50, TC_COMBO, "#133", ""},
      {0x50000001, 0, 165, 20, 8, 40, TC_SCROLL, "#132", ""},
      {0x50000003, 0, 5, 70, 0, 0, TC_ICON, "#130", "TrainIcon"},
      {0x50010001, 0, 5, 88, 90, 10, TC_TRACK, "msctls_trackbar32", ""},
      {0x40000003, 0, 100, 65, 40, 10, 113, "#128", "Plain"},
      {0x50000003, 0, 30, 70, 0, 0, 114, "#130", "#7"},
  };
  for (const auto& it : items) {
    f.align4();
    EXPECT_EQ(f.u32(), it.style) << it.id << " " << it.text;
    EXPECT_EQ(f.u32(), it.exstyle) << it.id;
    EXPECT_EQ(f.s16(), it.x) << it.id;
    EXPECT_EQ(f.s16(), it.y) << it.id;
    EXPECT_EQ(f.s16(), it.cx) << it.id;
    EXPECT_EQ(f.s16(), it.cy) << it.id;
    EXPECT_EQ(f.u16(), it.id);
    EXPECT_EQ(f.sz_or_ord(), it.cls) << it.id;
    EXPECT_EQ(f.sz_or_ord(), it.text) << it.id;
    EXPECT_EQ(f.u16(), 0u) << it.id;
  }
  EXPECT_EQ(f.at, d.size());
}

TEST(ResLookup, ExtendedDialogAndDefaultStyle) {
  auto d = resource("ExDialog", RT_DIALOG);
  ASSERT_FALSE(d.empty());
  Fields f{d.data()};
  EXPECT_EQ(f.u16(), 1u);
  EXPECT_EQ(f.u16(), 0xFFFFu);
  EXPECT_EQ(f.u32(), 77u);          // help id
  EXPECT_EQ(f.u32(), 0x80u);        // WS_EX_TOOLWINDOW
  EXPECT_EQ(f.u32(), 0x40000040u);  // WS_CHILD | DS_SETFONT
  EXPECT_EQ(f.u16(), 1u);
  for (int v : {0, 0, 120, 60}) EXPECT_EQ(f.s16(), v);
  EXPECT_EQ(f.sz_or_ord(), "");
  EXPECT_EQ(f.sz_or_ord(), "MyClass");
  EXPECT_EQ(f.sz_or_ord(), "");
  EXPECT_EQ(f.u16(), 9u);
  EXPECT_EQ(f.u16(), 700u);
  EXPECT_EQ(d[f.at], 1);  // italic
  EXPECT_EQ(d[f.at + 1], 0);  // character set
  f.at += 2;
  EXPECT_EQ(f.wstr(), "Courier New");
  f.align4();
  EXPECT_EQ(f.u32(), 55u);
  EXPECT_EQ(f.u32(), 0x200u);
  EXPECT_EQ(f.u32(), 0x50810004u);  // default edit style | ES_MULTILINE
  for (int v : {1, 2, 3, 4}) EXPECT_EQ(f.s16(), v);
  EXPECT_EQ(f.u32(), static_cast<uint32_t>(TC_EDIT));
  EXPECT_EQ(f.sz_or_ord(), "#129");
  EXPECT_EQ(f.sz_or_ord(), "");
  EXPECT_EQ(f.u16(), 0u);
  EXPECT_EQ(f.at, d.size());

  auto plain = resource("NoStyle", RT_DIALOG);
  ASSERT_GE(plain.size(), 10u);
  Fields p{plain.data()};
  EXPECT_EQ(p.u32(), 0x80880000u);  // WS_POPUP | WS_BORDER | WS_SYSMENU
  p.u32();
  EXPECT_EQ(p.u16(), 0u);
}

struct MenuRow {
  int depth;
  unsigned flags;
  unsigned id;
  std::string text;
  bool operator==(const MenuRow& o) const {
    return depth == o.depth && flags == o.flags && id == o.id && text == o.text;
  }
};

void read_menu(Fields& f, int depth, std::vector<MenuRow>* rows) {
  for (;;) {
    unsigned flags = f.u16();
    unsigned id = (flags & 0x10) ? 0 : f.u16();
    rows->push_back({depth, flags, id, f.wstr()});
    if (flags & 0x10) read_menu(f, depth + 1, rows);
    if (flags & 0x80) return;
  }
}

TEST(ResLookup, MenusHaveTheStandardLayouts) {
  auto m = resource("testmenu", RT_MENU);
  ASSERT_FALSE(m.empty());
  Fields f{m.data()};
  EXPECT_EQ(f.u32(), 0u);  // version 0, offset 0
  std::vector<MenuRow> rows;
  read_menu(f, 0, &rows);
  std::vector<MenuRow> want = {
      {0, 0x10, 0, "&File"},          {1, 0x00, TM_OPEN, "&Open\tCtrl+O"},
      {1, 0x00, 0, ""},               {1, 0x81, TM_EXIT, "E&xit"},
      {0, 0x10, 0, "&View"},          {1, 0x08, TM_A, "A"},
      {1, 0x20, TM_B, "B"},          {1, 0xC2, TM_C, "C"},
      {0, 0x4080, TM_HELP, "&Help"},
  };
  EXPECT_EQ(rows, want);
  EXPECT_EQ(f.at, m.size());

  auto x = resource("TestMenuEx", RT_MENU);
  ASSERT_FALSE(x.empty());
  Fields e{x.data()};
  EXPECT_EQ(e.u16(), 1u);
  EXPECT_EQ(e.u16(), 4u);
  EXPECT_EQ(e.u32(), 0u);
  struct ExItem {
    uint32_t type, state, id;
    unsigned res_info;
    const char* text;
  } items[] = {{0, 0, 200, 0x81, "&Tools"}, {0, 8, TM_RUN, 0x00, "&Run"}, {0x800, 0, 0, 0x80, ""}};
  for (const auto& it : items) {
    e.align4();
    EXPECT_EQ(e.u32(), it.type) << it.text;
    EXPECT_EQ(e.u32(), it.state) << it.text;
    EXPECT_EQ(e.u32(), it.id) << it.text;
    EXPECT_EQ(e.u16(), it.res_info) << it.text;
    EXPECT_EQ(e.wstr(), it.text);
    e.align4();
    if (it.res_info & 1) {
      EXPECT_EQ(e.u32(), 5u);  // the popup's help id
    }
  }
  EXPECT_EQ(e.at, x.size());
}

TEST(ResLookup, AcceleratorEntries) {
  auto a = resource("TestAccel", RT_ACCELERATOR);
  ASSERT_EQ(a.size(), 4u * 8);
  Fields f{a.data()};
  struct Entry {
    unsigned flags, key, id;
  } want[] = {
      {0x00, 3, TM_COPY},                 // "^C"
      {0x00, 'a', TM_A},                  // ASCII
      {0x09, 'X', TM_B},                  // VIRTKEY | CONTROL, letter as its key
      {0x80 | 0x17, 0x74, TM_RUN},        // VK_F5 with SHIFT, ALT, NOINVERT; last
  };
  for (const auto& w : want) {
    EXPECT_EQ(f.u16(), w.flags) << w.id;
    EXPECT_EQ(f.u16(), w.key) << w.id;
    EXPECT_EQ(f.u16(), w.id);
    f.u16();
  }
}

TEST(ResLookup, BitmapsIconsCursorsAndRawData) {
  auto plain_file = file_bytes("res/plain.bmp");
  ASSERT_GT(plain_file.size(), 14u);
  EXPECT_EQ(resource("Plain", RT_BITMAP), std::vector<uint8_t>(plain_file.begin() + 14, plain_file.end()));
  EXPECT_EQ(resource("RawFile", RT_RCDATA), plain_file);
  // A gap between the colour table and the bits is closed: packed DIB.
  auto gap = resource("Gap", RT_BITMAP);
  ASSERT_EQ(gap.size(), 40u + 8 + 4);
  EXPECT_EQ(gap[48], 1);

  auto group = resource("TrainIcon", RT_GROUP_ICON);
  ASSERT_EQ(group.size(), 6u + 2 * 14);
  Fields g{group.data()};
  EXPECT_EQ(g.u16(), 0u);
  EXPECT_EQ(g.u16(), 1u);
  EXPECT_EQ(g.u16(), 2u);
  auto ico = file_bytes("res/two.ico");
  for (int i = 0; i < 2; ++i) {
    size_t e = g.at;
    EXPECT_EQ(group[e], i == 0 ? 16 : 8);
    g.at += 4;
    EXPECT_EQ(g.u16(), 1u);  // planes
    EXPECT_EQ(g.u16(), 1u);  // bits
    uint32_t bytes = g.u32();
    unsigned id = g.u16();
    auto image = resource(MAKEINTRESOURCEA(id), RT_ICON);
    EXPECT_EQ(image.size(), bytes);
    Fields dir{ico.data(), size_t(6 + 16 * i + 12)};
    uint32_t off = dir.u32();
    EXPECT_EQ(image, std::vector<uint8_t>(ico.begin() + off, ico.begin() + off + bytes));
  }

  auto cur = resource("workcur", RT_GROUP_CURSOR);
  ASSERT_EQ(cur.size(), 6u + 14);
  Fields c{cur.data()};
  EXPECT_EQ(c.u16(), 0u);
  EXPECT_EQ(c.u16(), 2u);
  EXPECT_EQ(c.u16(), 1u);
  EXPECT_EQ(c.u16(), 32u);
  EXPECT_EQ(c.u16(), 64u);  // both masks
  EXPECT_EQ(c.u16(), 1u);
  EXPECT_EQ(c.u16(), 1u);
  uint32_t bytes = c.u32();
  auto image = resource(MAKEINTRESOURCEA(c.u16()), RT_CURSOR);
  ASSERT_EQ(image.size(), bytes);
  Fields h{image.data()};
  EXPECT_EQ(h.u16(), 5u);  // hot spot
  EXPECT_EQ(h.u16(), 7u);
  EXPECT_EQ(h.u32(), 40u);  // then the DIB

  std::vector<uint8_t> raw = {1, 0, 2, 0, 1, 0, 'a', 'b', 0xE9, 0};
  EXPECT_EQ(resource(MAKEINTRESOURCEA(T_RCDATA), RT_RCDATA), raw);
}

TEST(ResLookup, LanguagesAreKeptAndFallBack) {
  HRSRC fr = FindResourceExA(nullptr, RT_RCDATA, "French", MAKELANGID(0x0C, 0x01));
  ASSERT_NE(fr, nullptr);
  EXPECT_EQ(FindResourceA(nullptr, "French", RT_RCDATA), fr);
  // Asked in another language, the only one there is answers.
  EXPECT_EQ(FindResourceExA(nullptr, RT_RCDATA, "French", MAKELANGID(0x09, 0x01)), fr);
  auto data = resource("French", RT_RCDATA);
  EXPECT_EQ(data, (std::vector<uint8_t>{12, 0}));
}

TEST(ResLookup, EnumeratesNamesOfAType) {
  std::vector<std::string> names;
  auto proc = [](HMODULE, LPCSTR, LPSTR name, LONG_PTR lp) -> BOOL {
    auto* out = reinterpret_cast<std::vector<std::string>*>(lp);
    out->push_back(IS_INTRESOURCE(name) ? "#" + std::to_string(LOWORD(name)) : std::string(name));
    return TRUE;
  };
  EXPECT_TRUE(EnumResourceNamesA(nullptr, RT_DIALOG, proc, reinterpret_cast<LONG_PTR>(&names)));
  EXPECT_EQ(names, (std::vector<std::string>{"TestDialog", "ExDialog", "NoStyle"}));
  names.clear();
  EXPECT_TRUE(EnumResourceNamesA(nullptr, RT_STRING, proc, reinterpret_cast<LONG_PTR>(&names)));
  EXPECT_EQ(names, (std::vector<std::string>{"#1", "#2", "#63"}));
  SetLastError(0);
  EXPECT_FALSE(EnumResourceNamesA(nullptr, MAKEINTRESOURCEA(21), proc, reinterpret_cast<LONG_PTR>(&names)));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_RESOURCE_TYPE_NOT_FOUND));
}

TEST(ResLookup, VersionOfTheProgramsOwnFile) {
  char self[4096];
  ASSERT_GT(GetModuleFileNameA(nullptr, self, sizeof self), 0u);
  DWORD handle = 99;
  DWORD size = GetFileVersionInfoSizeA(self, &handle);
  ASSERT_GT(size, 0u);
  EXPECT_LE(size, 2048u);
  EXPECT_EQ(handle, 0u);
  std::vector<uint8_t> block(size);
  ASSERT_TRUE(GetFileVersionInfoA(self, 0, size, block.data()));

  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT len = 0;
  ASSERT_TRUE(VerQueryValueA(block.data(), "\\", reinterpret_cast<LPVOID*>(&fixed), &len));
  ASSERT_GE(len, sizeof(VS_FIXEDFILEINFO));
  EXPECT_EQ(fixed->dwSignature, 0xFEEF04BDu);
  EXPECT_EQ(fixed->dwStrucVersion, 0x00010000u);
  EXPECT_EQ(fixed->dwFileVersionMS, 0x00010002u);
  EXPECT_EQ(fixed->dwFileVersionLS, 0x00030004u);
  EXPECT_EQ(fixed->dwProductVersionMS, 0x00050006u);
  EXPECT_EQ(fixed->dwProductVersionLS, 0x00070000u);
  EXPECT_EQ(fixed->dwFileFlags, static_cast<DWORD>(VS_FF_PRERELEASE));
  EXPECT_EQ(fixed->dwFileType, static_cast<DWORD>(VFT_APP));

  WORD* translation = nullptr;
  ASSERT_TRUE(VerQueryValueA(block.data(), "\\VarFileInfo\\Translation", reinterpret_cast<LPVOID*>(&translation), &len));
  ASSERT_EQ(len, 4u);
  EXPECT_EQ(translation[0], 0x0409);
  EXPECT_EQ(translation[1], 1252);

  char* text = nullptr;
  for (const char* path : {"\\StringFileInfo\\040904E4\\ProductName", "\\stringfileinfo\\040904e4\\productname"}) {
    ASSERT_TRUE(VerQueryValueA(block.data(), path, reinterpret_cast<LPVOID*>(&text), &len)) << path;
    EXPECT_STREQ(text, "Test r\xE9sum\xE9");
    EXPECT_EQ(len, 12u);  // characters with the terminating zero
  }
  ASSERT_TRUE(VerQueryValueA(block.data(), "\\StringFileInfo\\040904E4\\Empty", reinterpret_cast<LPVOID*>(&text), &len));
  EXPECT_STREQ(text, "");
  EXPECT_FALSE(VerQueryValueA(block.data(), "\\StringFileInfo\\040904E4\\Nothing", reinterpret_cast<LPVOID*>(&text), &len));
  EXPECT_FALSE(VerQueryValueA(block.data(), "\\StringFileInfo\\040C04E4", reinterpret_cast<LPVOID*>(&text), &len));

  // A buffer too small for the resource is refused, not overrun.
  std::vector<uint8_t> small(16, 0xCD);
  EXPECT_FALSE(GetFileVersionInfoA(self, 0, static_cast<DWORD>(small.size()), small.data()));
  EXPECT_EQ(small[0], 0xCD);

  SetLastError(0);
  EXPECT_EQ(GetFileVersionInfoSizeA("/no/such/file.dll", &handle), 0u);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
}

TEST(ResLookup, InternalFindGivesTheRawDataAndTheModule) {
  plat::res::Data d;
  DWORD error = 0;
  ASSERT_TRUE(plat::res::find(nullptr, RT_MENU, "TESTMENU", &d, &error));
  EXPECT_EQ(d.module, GetModuleHandleA(nullptr));
  EXPECT_EQ(d.size, SizeofResource(nullptr, FindResourceA(nullptr, "TestMenu", RT_MENU)));
  EXPECT_FALSE(plat::res::find(nullptr, RT_MENU, "Nope", &d, &error));
  EXPECT_EQ(error, static_cast<DWORD>(ERROR_RESOURCE_NAME_NOT_FOUND));
}

}  // namespace
