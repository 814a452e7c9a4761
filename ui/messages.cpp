#include "ui/messages.h"

HWND PersistentHintWindow = nullptr;
UINT PersistentHintId = 0;
HWND TimedHintWindow = nullptr;
HWND HintOwner = nullptr;
