// Train and car records: they live with the model, beside the roster that fills them.
#pragma once
#include "model/trains.h"
