// A library with data and no entry point, as a resource-only library is.
#include <windows.h>

DLLEXPORT const char ktest_resource_data[] = "resources";
