// Resources of libraries: a resource-only library found through its module
// handle, gone with the library, and the French language library beside the
// English resources.
#include <gtest/gtest.h>
#include <windows.h>

#include <set>
#include <string>
#include <vector>

#include "res/resources.h"

namespace {

// A library loaded for the test as the program loads its language library.
struct Library {
  explicit Library(const char* name) : module(LoadLibraryA(name)) {}
  ~Library() { close(); }
  void close() {
    if (module && loaded) FreeLibrary(module);
    loaded = false;
  }
  HMODULE module;
  bool loaded = true;
};

std::string load_string(HMODULE m, UINT id) {
  char buf[512];
  LoadStringA(m, id, buf, sizeof buf);
  return buf;
}

TEST(ResLibrary, ResourcesGoAwayWithTheirLibrary) {
  Library lib("res_testlib.dll");
  ASSERT_NE(lib.module, nullptr) << GetLastError();
  EXPECT_NE(lib.module, GetModuleHandleA(nullptr));
  EXPECT_EQ(load_string(lib.module, 1), "from the library");
  EXPECT_EQ(load_string(nullptr, 1), "Hello");  // the program's own string 1
  HRSRC r = FindResourceA(lib.module, "libdata", RT_RCDATA);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(FindResourceA(nullptr, "LibData", RT_RCDATA), nullptr);
  HGLOBAL g = LoadResource(lib.module, r);
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(*static_cast<const uint8_t*>(LockResource(g)), 7);
  // A handle found in one module does not load through another.
  EXPECT_EQ(LoadResource(GetModuleHandleA(nullptr), r), nullptr);

  lib.close();
  // Found before the unload, it cannot be loaded after it.
  SetLastError(0);
  EXPECT_EQ(LoadResource(lib.module, r), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  EXPECT_EQ(LockResource(g), nullptr);
  EXPECT_EQ(SizeofResource(lib.module, r), 0u);
  EXPECT_EQ(FindResourceA(lib.module, "LibData", RT_RCDATA), nullptr);
  EXPECT_EQ(load_string(lib.module, 1), "");
  EXPECT_EQ(plat::res::module_for_file("res_testlib.dll"), nullptr);
}

// Every (type, name) a module holds, names in upper case.
std::set<std::string> directory(HMODULE m) {
  std::set<std::string> out;
  struct Ctx {
    std::set<std::string>* out;
    int type;
  };
  for (int type : {1, 2, 3, 4, 5, 6, 9, 10, 12, 14, 16}) {
    Ctx ctx{&out, type};
    EnumResourceNamesA(
        m, MAKEINTRESOURCEA(type),
        [](HMODULE, LPCSTR, LPSTR name, LONG_PTR lp) -> BOOL {
          auto* c = reinterpret_cast<Ctx*>(lp);
          std::string n = IS_INTRESOURCE(name) ? "#" + std::to_string(LOWORD(name)) : std::string(name);
          for (auto& ch : n) ch = static_cast<char>(toupper(static_cast<unsigned char>(ch)));
          c->out->insert(std::to_string(c->type) + "/" + n);
          return TRUE;
        },
        reinterpret_cast<LONG_PTR>(&ctx));
  }
  return out;
}

std::string version_string(const char* file, const char* path) {
  DWORD size = GetFileVersionInfoSizeA(file, nullptr);
  if (!size || size > 2048) return "<size " + std::to_string(size) + ">";
  std::vector<uint8_t> block(size);
  if (!GetFileVersionInfoA(file, 0, size, block.data())) return "<none>";
  char* text = nullptr;
  UINT len = 0;
  if (!VerQueryValueA(block.data(), path, reinterpret_cast<LPVOID*>(&text), &len)) return "<missing>";
  return text;
}

TEST(ResLibrary, FrenchLibraryHoldsTheEnglishNamesAndIds) {
  Library fr("kolv_fra.dll");
  Library en("RES_ENGLISH.DLL");  // kolvane.rc, built as a library
  ASSERT_NE(fr.module, nullptr) << GetLastError();
  ASSERT_NE(en.module, nullptr) << GetLastError();

  auto fr_dir = directory(fr.module);
  EXPECT_EQ(fr_dir, directory(en.module));
  EXPECT_TRUE(fr_dir.count("16/#1")) << "version resource";

  // The same string ids; where English has a text, French has one too.
  for (const auto& entry : fr_dir) {
    if (entry.rfind("6/#", 0) != 0) continue;
    UINT block = static_cast<UINT>(std::stoi(entry.substr(3)));
    for (UINT id = (block - 1) * 16; id < block * 16; ++id)
      EXPECT_EQ(load_string(fr.module, id).empty(), load_string(en.module, id).empty()) << id;
  }
  // The out-of-memory boxes of start-up and of the layout layers.
  EXPECT_EQ(load_string(en.module, 104), "Insufficient Memory");
  EXPECT_EQ(load_string(en.module, 133), "Cannot create memory bitmap");
  EXPECT_EQ(load_string(en.module, 134), "Cannot create memory Display Context");
  EXPECT_EQ(load_string(fr.module, 104), "M\xE9moire insuffisante");

  EXPECT_EQ(version_string("kolv_fra.dll", "\\StringFileInfo\\040C04E4\\FileDescription"),
            "Ressources fran\xE7" "aises de Kolvane");
  EXPECT_EQ(version_string("res_english.so", "\\StringFileInfo\\040904E4\\FileDescription"),
            "Kolvane model railway control");
  // Every bitmap of the artwork loads as a device bitmap.
  size_t bitmaps = 0;
  for (const auto& entry : fr_dir) {
    if (entry.rfind("2/", 0) != 0) continue;
    ++bitmaps;
    HBITMAP b = LoadBitmapA(fr.module, entry.substr(2).c_str());
    EXPECT_NE(b, nullptr) << entry;
    DeleteObject(b);
  }
  EXPECT_GT(bitmaps, 100u);

  // Found by the path the module's file name gives.
  char path[4096];
  ASSERT_GT(GetModuleFileNameA(fr.module, path, sizeof path), 0u);
  EXPECT_GT(GetFileVersionInfoSizeA(path, nullptr), 0u) << path;

  // And every cursor as a cursor.
  size_t cursors = 0;
  for (const auto& entry : fr_dir) {
    if (entry.rfind("12/", 0) != 0) continue;
    ++cursors;
    HCURSOR c = LoadCursorA(fr.module, entry.substr(3).c_str());
    EXPECT_NE(c, nullptr) << entry;
    DestroyCursor(c);
  }
  EXPECT_GE(cursors, 6u);

  // The program's version, 2.5.0, in both.
  for (const char* file : {"kolv_fra.dll", "res_english.so"}) {
    std::vector<uint8_t> block(GetFileVersionInfoSizeA(file, nullptr));
    ASSERT_FALSE(block.empty()) << file;
    ASSERT_TRUE(GetFileVersionInfoA(file, 0, static_cast<DWORD>(block.size()), block.data()));
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT len = 0;
    ASSERT_TRUE(VerQueryValueA(block.data(), "\\", reinterpret_cast<LPVOID*>(&fixed), &len));
    EXPECT_EQ(fixed->dwProductVersionMS, 0x00020005u) << file;
    EXPECT_EQ(fixed->dwProductVersionLS, 0x00000000u) << file;
  }
  EXPECT_EQ(version_string("kolv_fra.dll", "\\StringFileInfo\\040C04E4\\ProductVersion"),
            version_string("res_english.so", "\\StringFileInfo\\040904E4\\ProductVersion"));
}

}  // namespace
