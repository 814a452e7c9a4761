// Serial ports in tests: mapping a pseudo-terminal, injecting errors.
#pragma once

#include <windows.h>
