// Icon and cursor resources: picking an image from a group and turning a
// monochrome cursor image into the planes CreateCursor takes.
#pragma once

#include <windows.h>

#include <cstdint>
#include <vector>

namespace plat::res {

// The image id in an RT_GROUP_ICON or RT_GROUP_CURSOR directory that fits
// width x height best: that size with the most colours, else the largest
// smaller one, else the smallest; 0 for a damaged directory.
uint16_t pick_image(const uint8_t* group, size_t size, bool cursor, int width, int height);

struct MonoCursor {
  POINT hot{};
  int width = 0, height = 0;
  // Top-down rows of whole 16-bit words, as CreateCursor takes them.
  std::vector<uint8_t> and_plane, xor_plane;
};

// An RT_CURSOR image (hot spot, then a 1-bit DIB of both masks); false when
// it is not one.
bool mono_cursor(const uint8_t* image, size_t size, MonoCursor* out);

}  // namespace plat::res
