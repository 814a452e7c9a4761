// Bitmap, icon and cursor files, read into the forms resources keep.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "diag.h"

namespace rc {

// A .bmp file as a packed DIB (the file header dropped).
std::vector<uint8_t> read_bitmap_file(const std::string& path, const Loc& loc);

struct IconImage {
  std::vector<uint8_t> data;  // the image as stored in the file
  uint8_t width = 0, height = 0, colors = 0;
  uint16_t planes = 0, bit_count = 0;  // icons
  uint16_t hot_x = 0, hot_y = 0;       // cursors
  int32_t dib_width = 0, dib_height = 0;
};

// The images of a .ico (cursor false) or .cur (cursor true) file.
std::vector<IconImage> read_icon_file(const std::string& path, bool cursor, const Loc& loc);

// The whole of a file.
std::vector<uint8_t> read_binary_file(const std::string& path, const Loc& loc);

}  // namespace rc
