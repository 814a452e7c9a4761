// Dialog, menu and accelerator resources read into plain records, for the
// dialog manager and the menu code. The readers check every length against
// the data; damaged data gives false.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace plat::res {

// A text, class or menu field: nothing, an ordinal, or a string.
struct NameOrId {
  bool is_id = false;
  uint16_t id = 0;
  std::string text;  // Windows-1252
  bool empty() const { return !is_id && text.empty(); }
};

struct DialogItem {
  uint32_t style = 0, exstyle = 0, help_id = 0;
  int16_t x = 0, y = 0, cx = 0, cy = 0;
  uint32_t id = 0;       // 16 bits in a plain template (0xFFFF for -1)
  NameOrId cls;          // atoms 0x80 button .. 0x85 combo box, or a class name
  NameOrId title;
  std::vector<uint8_t> creation_data;
};

struct DialogTemplate {
  bool extended = false;
  uint32_t style = 0, exstyle = 0, help_id = 0;
  int16_t x = 0, y = 0, cx = 0, cy = 0;
  NameOrId menu, cls;
  std::string title;
  bool has_font = false;  // DS_SETFONT
  uint16_t point_size = 0, weight = 0;
  bool italic = false;
  uint8_t charset = 0;
  std::string face;
  std::vector<DialogItem> items;
};

bool parse_dialog(const uint8_t* data, size_t size, DialogTemplate* out);

struct MenuEntry {
  bool popup = false;
  bool separator = false;
  uint32_t flags = 0;  // MF_ / MFT_ flags, without MF_POPUP and MF_END
  uint32_t state = 0;  // extended menus: MFS_ state
  uint32_t id = 0;
  uint32_t help_id = 0;
  std::string text;
  std::vector<MenuEntry> items;  // a popup's
};

// A MENU (extended false) or MENUEX template.
bool parse_menu(const uint8_t* data, size_t size, std::vector<MenuEntry>* out, bool* extended);

struct AccelEntry {
  uint8_t flags = 0;  // FVIRTKEY, FNOINVERT, FSHIFT, FCONTROL, FALT
  uint16_t key = 0;
  uint16_t cmd = 0;
};

bool parse_accelerators(const uint8_t* data, size_t size, std::vector<AccelEntry>* out);

}  // namespace plat::res
