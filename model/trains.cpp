/*
 * Defines the two table pointers, null until the tables are assigned.
 */
#include "model/trains.h"

TrainRecord* TrainTable = nullptr;
CarRecord* CarList = nullptr;
