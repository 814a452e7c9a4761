// Capturing wave output.
#pragma once

#include <windows.h>
