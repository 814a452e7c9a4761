// A manual clock for tests.
#pragma once

#include <windows.h>
