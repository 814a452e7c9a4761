// The itinerary text as the editor reads it back from the clipboard: the input is
// the clipboard's text, folded and parsed against a small layout (a ring with a
// passing loop between two turnouts); a text that parses is written again.
#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "display/itineraries.h"
#include "display/itinerary_text.h"
#include "model/catalogue.h"
#include "model/sections.h"
#include "model/tables.h"
#include "ui/startup.h"
#include "ui/table_owners.h"

namespace {

void Put(int x, int y, BYTE type, BYTE orientation) {
  LayoutCell& c = GridCell(x, y);
  c = ElementTemplateCell;
  c.elementType = type;
  c.orientation = orientation;
  c.elementKind = GetElemKind(type);
}

bool Prepare() {
  RegisterTableOwners();
  if (!AllocGlobalTables()) return false;
  LoadTrackConnections();
  ResetLayoutTables();
  ResourceInstance = GetModuleHandleA(nullptr);
  GridWidth = 8;
  GridHeight = 3;
  // r - - - - - - 7 / |   r - - 7   | / L - M2- - T0- J
  Put(0, 0, ET_CURVE, 1);
  for (int x = 1; x < 7; ++x) Put(x, 0, ET_STRAIGHT, 0);
  Put(7, 0, ET_CURVE, 2);
  Put(0, 1, ET_STRAIGHT, 1);
  Put(7, 1, ET_STRAIGHT, 1);
  Put(2, 1, ET_CURVE, 1);
  Put(3, 1, ET_STRAIGHT, 0);
  Put(4, 1, ET_STRAIGHT, 0);
  Put(5, 1, ET_CURVE, 2);
  Put(0, 2, ET_CURVE, 0);
  Put(1, 2, ET_STRAIGHT, 0);
  Put(2, 2, ET_TURNOUT_MIRRORED, 2);
  Put(3, 2, ET_STRAIGHT, 0);
  Put(4, 2, ET_STRAIGHT, 0);
  Put(5, 2, ET_TURNOUT, 0);
  Put(6, 2, ET_STRAIGHT, 0);
  Put(7, 2, ET_CURVE, 3);
  BuildSectList(FALSE);
  ItineraryTable[0] = AllocItiRecord(ITI_STEPS);
  ShownItiNumber = 1;
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = Prepare();
  if (!ready) return 0;
  const std::string text(reinterpret_cast<const char*>(data), size);  // the clipboard's text ends at a zero
  char* folded = FoldItiText(text.c_str(), nullptr);
  if (!folded) return 0;
  ParseXY(folded);
  ItineraryRecord* scratch = ItineraryTable[0];
  const int result = ParseItineraryText(folded, scratch);
  delete[] folded;
  if (result == 0) {
    if (scratch->stepCount > ITI_STEPS) __builtin_trap();
    static char out[ITI_TEXT_SIZE];
    scratch->slot = 0;
    BuildItineraryText(scratch, out, sizeof out);
  }
  return 0;
}
