// MPEG Layer III decoding to 16-bit PCM.
#pragma once
#include "windef.h"
