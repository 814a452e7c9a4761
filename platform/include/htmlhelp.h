// The compiled-help viewer (absent here: loading it fails).
#pragma once
#include "windef.h"
