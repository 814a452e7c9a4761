// Message boxes, notices, hints, help and the developer trace.
#include "ui/messages.h"

#include <cstdarg>
#include <cstdio>

HWND PersistentHintWindow = nullptr;
UINT PersistentHintId = 0;
HWND TimedHintWindow = nullptr;
HWND HintOwner = nullptr;

// Until the trace box exists, trace lines go to the standard error stream.
void DebugPrintf(const char* format, ...) {
  char line[1024];
  va_list args;
  va_start(args, format);
  vsnprintf(line, sizeof line, format, args);
  va_end(args);
  fprintf(stderr, "%s\n", line);
}
