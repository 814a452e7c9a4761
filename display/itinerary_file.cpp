// The itineraries written to and read from the layout file, checked as read.
#include "display/itinerary_file.h"

#include "display/itineraries.h"
#include "model/layout_reader.h"
#include "model/layout_stream.h"
#include "model/tables.h"

#include <initializer_list>

namespace {

void W8(int v, HANDLE f) { StreamWriteByte(v, f); }
void W16(int v, HANDLE f) { StreamWriteU16(WORD(v), f); }
int R8(HANDLE f) { return StreamReadU8(f); }
int R16(HANDLE f) { return StreamReadU16(f); }
DWORD R32(HANDLE f) { return StreamReadU32(f); }

ItineraryRecord* InSlot(int slot) {
  return ItineraryTable && slot >= 0 && slot < MAX_ITINERARIES ? ItineraryTable[slot] : nullptr;
}

void WriteStep(ItineraryStep& s, HANDLE f) {
  StreamWriteU32(s.pauseMs, f);
  W16(s.nextStep, f);
  if (s.waitSectionLabel < 0) s.waitSectionLabel = 0;
  W16(s.waitSectionLabel, f);
  W16(s.waitEvent, f);
  for (BYTE b : {s.waitTrain, s.reversing, s.entryX, s.entryY, s.entrySide, s.exitX, s.exitY, s.exitSide,
                 s.switchState, s.stopX, s.stopY})
    W8(b, f);
  StreamWriteU32(s.spare08, f);
  W8(s.spare1f, f);
}

bool CellOk(int x, int y) { return x < GRID_COLUMNS && y < GRID_ROWS; }
bool SideOk(int side) { return side <= 3 || side == NO_EXIT; }
bool SwitchOk(int state) { return state <= 2 || state == ITI_NO_SWITCH; }

// One step of the file's version; false when a byte is missing or a field
// names a cell, side, state or step the itinerary cannot have.
bool ReadStep(ItineraryStep& s, int stepCount, HANDLE f) {
  bool old = LayoutReadVersion < LAYOUT_V16;
  s.pauseMs = R32(f);
  if (old) s.pauseMs *= 1000;
  s.nextStep = WORD(R16(f));
  s.waitSectionLabel = SHORT(R16(f));
  s.waitEvent = SHORT(R16(f));
  s.waitTrain = BYTE(R8(f));
  s.reversing = BYTE(R8(f));
  s.entryX = BYTE(R8(f));
  s.entryY = BYTE(R8(f));
  s.entrySide = BYTE(R8(f));
  s.exitX = BYTE(R8(f));
  s.exitY = BYTE(R8(f));
  s.exitSide = BYTE(R8(f));
  s.switchState = BYTE(R8(f));
  if (old) {
    s.reversing = 0;
    s.stopX = s.stopY = 0;
    s.spare08 = 0;
    s.spare1f = 0;
  } else {
    s.stopX = BYTE(R8(f));
    s.stopY = BYTE(R8(f));
    s.spare08 = R32(f);
    s.spare1f = BYTE(R8(f));
  }
  return !StreamError && CellOk(s.entryX, s.entryY) && CellOk(s.exitX, s.exitY) && CellOk(s.stopX, s.stopY) &&
         SideOk(s.entrySide) && SideOk(s.exitSide) && SwitchOk(s.switchState) &&
         (s.nextStep < stepCount || s.nextStep == ITI_NO_LINK);
}

int ReadOne(HANDLE file) {
  int slot = R8(file);
  if (StreamError || slot >= MAX_ITINERARIES) return LOAD_INCOHERENT;
  ItineraryRecord* record = AllocItiRecord(ITI_STEPS);
  if (!record) {
    TracePrintf("not valid Itinerary (memory allocation failure) (1) ");
    return LOAD_NO_MEMORY;
  }
  ReleaseItinerary(slot);  // a slot given twice keeps the later record
  ItineraryTable[slot] = record;
  record->slot = (signed char)slot;
  for (int n = 0;; n++) {
    if (n == FILE_MAX_NAME_BYTES) return LOAD_NAME_TOO_LONG;
    int c = R8(file);
    if (StreamError) return LOAD_INCOHERENT;
    if (c == 0) break;
    if (n < ITI_NAME_SIZE - 1) record->name[n] = char(c);
  }
  int steps = R16(file);
  if (StreamError || steps > ITI_STEPS) return LOAD_INCOHERENT;
  record->stepCount = WORD(steps);
  for (int i = 0; i < steps; i++)
    if (!ReadStep(record->steps[i], steps, file)) return LOAD_INCOHERENT;
  return 0;
}

}  // namespace

BOOL AnyItinerary() {
  for (int slot = 0; slot < MAX_ITINERARIES; slot++)
    if (InSlot(slot)) return TRUE;
  return FALSE;
}

void WriteItinChunk(HANDLE file) {
  int count = 0;
  for (int slot = 0; slot < MAX_ITINERARIES; slot++)
    if (InSlot(slot)) count++;
  ItineraryCount = count;
  W8(count, file);
  for (int slot = 0; slot < MAX_ITINERARIES; slot++) {
    ItineraryRecord* r = InSlot(slot);
    if (!r) continue;
    W8(slot, file);
    for (int i = 0; i < ITI_NAME_SIZE - 1 && r->name[i]; i++) W8(BYTE(r->name[i]), file);
    W8(0, file);
    W16(r->stepCount, file);
    ItineraryStep* steps = ItiSteps(r);
    for (int i = 0; i < r->stepCount; i++) WriteStep(steps[i], file);
  }
}

int ReadItinChunk(HANDLE file) {
  int count = R8(file);
  if (StreamError) return 0;  // no count byte: no itineraries
  if (count > FILE_MAX_ITINERARIES) return LOAD_INCOHERENT;
  if (!ItineraryTable) return LOAD_NO_MEMORY;
  for (int i = 0; i < count; i++) {
    int result = ReadOne(file);
    if (result < 0) return result;
  }
  ItineraryCount = 0;
  for (int slot = 0; slot < MAX_ITINERARIES; slot++)
    if (InSlot(slot)) ItineraryCount++;
  return 0;
}

int ItineraryStepCount(int slot) {
  ItineraryRecord* r = InSlot(slot);
  return r ? r->stepCount : -1;
}

LayoutChunkCodec ItineraryChunkCodec() { return {AnyItinerary, WriteItinChunk, ReadItinChunk}; }
