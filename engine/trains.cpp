#include "engine/trains.h"

TrainRecord* TrainTable = nullptr;
CarRecord* CarList = nullptr;
