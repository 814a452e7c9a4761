// Common dialogs: open and save file, print and print set-up; the clipboard.
#pragma once
#include "windef.h"
#include "winclip.h"
