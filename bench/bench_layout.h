// Cells of the benchmarks' layouts: an element put into a grid cell as the editor leaves it.
#pragma once
#include "model/catalogue.h"
#include "model/tables.h"

inline void PutBenchCell(int x, int y, BYTE type, BYTE orientation) {
  LayoutCell& c = GridCell(x, y);
  c = ElementTemplateCell;
  c.elementType = type;
  c.orientation = orientation;
  c.elementKind = GetElemKind(type);
}
