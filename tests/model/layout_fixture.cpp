#include "model/layout_fixture.h"

#include "model/catalogue.h"
#include "model/sections.h"

#include <cstring>

namespace {

struct Glyph {
  char c;
  BYTE type;
  int orientation;  // -1: from the qualifier
};

const Glyph kGlyphs[] = {
    {'-', 2, 0}, {'|', 2, 1}, {'L', 6, 0}, {'r', 6, 1}, {'7', 6, 2}, {'J', 6, 3},
    {']', 1, 0}, {'v', 1, 1}, {'[', 1, 2}, {'^', 1, 3},
    {'T', 7, -1}, {'M', 8, -1}, {'D', 9, -1}, {'S', 3, -1}, {'P', 27, -1}, {'X', 14, -1},
    {'+', 4, -1}, {'#', 5, -1}, {'K', 10, -1}, {'C', 11, -1}, {'I', 17, -1}, {'B', 25, -1},
    {'N', 28, -1}, {'H', 46, -1}, {'E', 48, -1}, {'e', 15, -1}, {'f', 16, -1}, {'h', 47, -1}};

const Glyph* Find(char c) {
  for (const Glyph& g : kGlyphs)
    if (g.c == c)
      return &g;
  return nullptr;
}

}  // namespace

void LayoutFixture::SetUp() {
  ASSERT_TRUE(AllocGlobalTables());
  LoadTrackConnections();
  ResetLayoutTables();
  GridWidth = 32;
  GridHeight = 22;
}

void LayoutFixture::TearDown() {
  FreeGlobalTables();
  GridWidth = 32;
  GridHeight = 22;
}

void PutCell(int x, int y, BYTE type, BYTE orientation, BYTE state) {
  LayoutCell& c = GridCell(x, y);
  c = ElementTemplateCell;
  c.elementType = type;
  c.orientation = orientation;
  c.state = state;
  c.elementKind = GetElemKind(type);
}

namespace {

// Draws the rows; over an existing layout (keep) a drawn cell keeps its section
// numbers, as an edit leaves them for the next build, and '.' empties a cell.
void Draw(std::initializer_list<const char*> rows, int width, int height, bool keep) {
  int w = 0, h = 0, y = 0;
  for (const char* row : rows) {
    int len = int(std::strlen(row));
    for (int x = 0; 2 * x < len; ++x) {
      char sym = row[2 * x];
      char q = 2 * x + 1 < len ? row[2 * x + 1] : ' ';
      if (sym == '.' || sym == ' ') {
        if (keep)
          GridCell(x, y) = ElementTemplateCell;
        continue;
      }
      const Glyph* g = Find(sym);
      ASSERT_NE(g, nullptr) << "unknown symbol '" << sym << "'";
      int digit = q >= '0' && q <= '9' ? q - '0' : 0;
      SHORT a = GridCell(x, y).sectionId, b = GridCell(x, y).sectionId2;
      if (g->orientation < 0)
        PutCell(x, y, g->type, BYTE(digit), 0);
      else
        PutCell(x, y, g->type, BYTE(g->orientation), BYTE(digit));
      if (keep) {
        GridCell(x, y).sectionId = a;
        GridCell(x, y).sectionId2 = b;
      }
      if (x + 1 > w)
        w = x + 1;
    }
    ++y;
  }
  h = y;
  GridWidth = BYTE(width > 0 ? width : w);
  GridHeight = BYTE(height > 0 ? height : h);
}

}  // namespace

void DrawLayout(std::initializer_list<const char*> rows, int width, int height) {
  Draw(rows, width, height, false);
}

void RedrawLayout(std::initializer_list<const char*> rows) { Draw(rows, GridWidth, GridHeight, true); }

std::string DrawnLayout() {
  std::string out;
  for (int y = 0; y < GridHeight; ++y) {
    std::string row;
    for (int x = 0; x < GridWidth; ++x) {
      const LayoutCell& c = GridCell(x, y);
      char sym = '.', q = ' ';
      for (const Glyph& g : kGlyphs)
        if (g.type == c.elementType && (g.orientation < 0 || g.orientation == c.orientation)) {
          sym = g.c;
          if (g.orientation < 0)
            q = char('0' + c.orientation);
          else if (c.state)
            q = char('0' + c.state);
          break;
        }
      if (c.elementType != 0 && sym == '.')
        sym = '?';
      row += sym;
      row += q;
    }
    while (!row.empty() && row.back() == ' ')
      row.pop_back();
    out += row + "\n";
  }
  return out;
}

void DrawSerpentine(int rows, bool ring) {
  const int w = GRID_COLUMNS;
  for (int y = 0; y < rows; ++y) {
    for (int x = 2; x < w - 1; ++x)
      PutCell(x, y, ET_STRAIGHT, 0);
    bool down = y % 2 == 0;
    PutCell(w - 1, y, ET_CURVE, down ? 2 : 3);
    if (y == 0 || y == rows - 1)
      PutCell(1, y, ET_STRAIGHT, 0);
    else
      PutCell(1, y, ET_CURVE, down ? 0 : 1);
  }
  if (ring) {
    PutCell(0, 0, ET_CURVE, 1);
    for (int y = 1; y < rows - 1; ++y)
      PutCell(0, y, ET_STRAIGHT, 1);
    PutCell(0, rows - 1, ET_CURVE, 0);
  } else {
    PutCell(1, 0, ET_END, 2);
    PutCell(1, rows - 1, ET_END, 2);
  }
  GridWidth = BYTE(w);
  GridHeight = BYTE(rows);
}
