// Injecting mouse and keyboard input; running the message loop in tests.
#pragma once

#include <windows.h>
