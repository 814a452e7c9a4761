// Serial communication: DCB, time-outs, events and errors of a COM port.
#pragma once
#include "windef.h"
