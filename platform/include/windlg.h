// Dialogs, controls, menus and message boxes.
#pragma once
#include "windef.h"
