// Printing: printer device contexts, documents, pages, escapes and banding.
#pragma once
#include "windef.h"
