// Answering message boxes, file dialogs, popup menus and modal dialogs by script.
#pragma once

#include <windows.h>
