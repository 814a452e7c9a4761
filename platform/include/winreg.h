// Registry: the current user's hive, kept in a file.
#pragma once
#include "windef.h"
