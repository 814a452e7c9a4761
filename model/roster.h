// The train roster: sections [TRAIN1] .. [TRAIN80] of the working
// configuration file, read into TrainTable and CarList and written back.
#pragma once
#include <windows.h>

extern int TrainCount;  // defined trains (locoAddress not 0)

// Names shown to the user, from the string table: vehicle types 1..10 and
// colours 0..8 (index 0 of the type table unused).
extern char VehicleTypeNames[11][12];
extern char ColourNames[9][10];

// The locomotive's type and colour as the last ReadTrainSection found them.
extern BYTE LocoTypeRead;
extern BYTE LocoColourRead;

int ReadAllTrains();
void ReloadAllTrains();
int ReadTrain(int n);
int ReloadTrainCars(int n);
int ReadTrainSection(int n, char* section);
int ReadTrainCar(const char* section, int k);  // 0 missing, 65535 invalid, else (type << 8) | colour
int WriteTrainSection(int n);
int DeleteTrainSection(int n);
int DeleteTrainCars(int n);
BOOL TrainKeyExists(const char* section, int k);
void LoadTypeAndColourNames();
