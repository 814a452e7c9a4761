#include "images.h"

#include <fstream>
#include <iterator>

namespace rc {
namespace {

uint32_t le32(const std::vector<uint8_t>& b, size_t at) {
  return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}
uint16_t le16(const std::vector<uint8_t>& b, size_t at) { return uint16_t(b[at] | b[at + 1] << 8); }

constexpr uint32_t kMaxFile = 64u << 20;

}  // namespace

std::vector<uint8_t> read_binary_file(const std::string& path, const Loc& loc) {
  std::ifstream in(path, std::ios::binary);
  if (!in) fail(loc, "cannot read '" + path + "'");
  std::vector<uint8_t> b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (b.size() > kMaxFile) fail(loc, "'" + path + "' is too large");
  return b;
}

std::vector<uint8_t> read_bitmap_file(const std::string& path, const Loc& loc) {
  auto b = read_binary_file(path, loc);
  auto bad = [&](const char* why) { fail(loc, "'" + path + "' is not a usable bitmap: " + why); };
  if (b.size() < 14 + 12 || b[0] != 'B' || b[1] != 'M') bad("no BM header");
  uint32_t off = le32(b, 10);
  uint32_t hsize = le32(b, 14);
  if (hsize != 12 && hsize < 40) bad("unknown header size");
  if (14 + size_t(hsize) > b.size()) bad("truncated header");
  // Where the bits start in a packed DIB: after the header, the bit-field
  // masks and the colour table.
  size_t table = 0;
  if (hsize == 12) {
    uint16_t bits = le16(b, 14 + 10);
    if (bits <= 8) table = size_t(3) << bits;
  } else {
    uint16_t bits = le16(b, 14 + 14);
    uint32_t compression = le32(b, 14 + 16);
    uint32_t used = le32(b, 14 + 32);
    if (used > 256) bad("colour table too large");
    size_t colors = used ? used : (bits <= 8 ? size_t(1) << bits : 0);
    table = colors * 4;
    if (hsize == 40 && (compression == 3 || compression == 6)) table += compression == 3 ? 12 : 16;
  }
  size_t packed_bits = 14 + hsize + table;
  if (packed_bits > b.size()) bad("truncated colour table");
  if (off < packed_bits || off > b.size()) bad("bits offset out of place");
  std::vector<uint8_t> dib(b.begin() + 14, b.begin() + packed_bits);
  dib.insert(dib.end(), b.begin() + off, b.end());
  return dib;
}

std::vector<IconImage> read_icon_file(const std::string& path, bool cursor, const Loc& loc) {
  auto b = read_binary_file(path, loc);
  std::string what = cursor ? "cursor" : "icon";
  auto bad = [&](const std::string& why) { fail(loc, "'" + path + "' is not a usable " + what + " file: " + why); };
  if (b.size() < 6 || le16(b, 0) != 0 || le16(b, 2) != (cursor ? 2 : 1)) bad("wrong header");
  unsigned count = le16(b, 4);
  if (count == 0) bad("no images");
  if (6 + size_t(count) * 16 > b.size()) bad("truncated directory");
  std::vector<IconImage> out;
  for (unsigned i = 0; i < count; ++i) {
    size_t e = 6 + size_t(i) * 16;
    IconImage img;
    img.width = b[e];
    img.height = b[e + 1];
    img.colors = b[e + 2];
    uint16_t f4 = le16(b, e + 4), f6 = le16(b, e + 6);
    uint32_t bytes = le32(b, e + 8), off = le32(b, e + 12);
    if (off > b.size() || bytes > b.size() - off) bad("image outside the file");
    img.data.assign(b.begin() + off, b.begin() + off + bytes);
    bool png = bytes >= 8 && img.data[0] == 0x89 && img.data[1] == 'P' && img.data[2] == 'N' && img.data[3] == 'G';
    if (!png) {
      if (bytes < 40 || le32(img.data, 0) != 40) bad("image without a BITMAPINFOHEADER");
      img.dib_width = static_cast<int32_t>(le32(img.data, 4));
      img.dib_height = static_cast<int32_t>(le32(img.data, 8));
    } else if (cursor) {
      bad("PNG cursor images are not supported");
    }
    if (cursor) {
      img.hot_x = f4;
      img.hot_y = f6;
      img.planes = le16(img.data, 12);
      img.bit_count = le16(img.data, 14);
    } else {
      img.planes = f4;
      img.bit_count = f6;
      if (!png && !img.planes) img.planes = le16(img.data, 12);
      if (!png && !img.bit_count) img.bit_count = le16(img.data, 14);
    }
    out.push_back(std::move(img));
  }
  return out;
}

}  // namespace rc
