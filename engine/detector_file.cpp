// The detector table written as 240 fixed records and read back by position.
#include "engine/detector_file.h"

#include "engine/feedback.h"
#include "model/layout_reader.h"
#include "model/layout_stream.h"
#include "model/sections.h"
#include "model/tables.h"

#include <initializer_list>

namespace {

void W8(int v, HANDLE f) { StreamWriteByte(v, f); }
void W16(int v, HANDLE f) { StreamWriteU16(WORD(v), f); }
int R8(HANDLE f) { return StreamReadU8(f); }
int R16(HANDLE f) { return StreamReadU16(f); }

bool Labelled(int label) { return DetectorTable && DetectorTable[label - 1].label == label; }

}  // namespace

BOOL AnyLabelledDetector() {
  for (int label = 1; label <= MAX_DETECTORS; label++)
    if (Labelled(label)) return TRUE;
  return FALSE;
}

void WriteSyncChunk(HANDLE file) {
  int count = 0;
  for (int label = 1; label <= MAX_DETECTORS; label++)
    if (Labelled(label)) count++;
  W8(count, file);
  for (int label = 1; label <= MAX_DETECTORS; label++) {
    const DetectorEntry& e = DetectorTable[label - 1];
    W8(Labelled(label) ? label : 0, file);
    StreamWriteU32(e.eventTime, file);
    W16(e.number, file);
    W16(e.sectionId, file);
    W16(WORD(e.waitedMs), file);
    for (int b : {int(e.x), int(e.y), int(e.active), int(e.kind), 255}) W8(b, file);
  }
}

// Every record is 16 bytes at its label's position, used or not; a record is
// taken only when its label is its position and its cell lies in the grid.
int ReadSyncChunk(HANDLE file) {
  int count = R8(file);
  if (StreamError || count < 1 || count > MAX_DETECTORS || !DetectorTable) return 0;
  for (int position = 1; position <= MAX_DETECTORS; position++) {
    int label = R8(file);
    DWORD eventTime = StreamReadU32(file);
    int number = R16(file), section = R16(file), waited = R16(file);
    int x = R8(file), y = R8(file), active = R8(file), kind = R8(file);
    R8(file);
    if (StreamError) break;  // the body ends: the records so far stand
    if (label != position || x >= GRID_COLUMNS || y >= GRID_ROWS) continue;
    if (LayoutReadVersion == LAYOUT_V10) section = SectIndexOfId(SHORT(section));
    DetectorEntry& e = DetectorTable[label - 1];
    e.label = WORD(label);
    e.eventTime = eventTime;
    e.number = WORD(number);
    e.sectionId = WORD(section <= SectionCount ? section : 0);
    e.waitedMs = DWORD(waited);
    e.x = WORD(x);
    e.y = WORD(y);
    e.active = BYTE(active);
    e.kind = BYTE(kind);
  }
  return 0;
}

LayoutChunkCodec DetectorChunkCodec() { return {AnyLabelledDetector, WriteSyncChunk, ReadSyncChunk}; }
