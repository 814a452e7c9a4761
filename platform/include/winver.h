// Version information resources and the system version.
#pragma once
#include "windef.h"
