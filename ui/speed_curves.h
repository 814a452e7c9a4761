// The speed curves are computed in the model, beside the roster that reads them.
#pragma once
#include "model/speed_curves.h"
