// The detector table in the layout file ("SYNC").
#pragma once
#include <windows.h>

#include "model/layout_file.h"

LayoutChunkCodec DetectorChunkCodec();
// Whether a detector entry holds its own label.
BOOL AnyLabelledDetector();
void WriteSyncChunk(HANDLE file);
int ReadSyncChunk(HANDLE file);
