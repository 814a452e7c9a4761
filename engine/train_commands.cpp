#include "engine/train_commands.h"

BYTE SelectedTrain = 0;

void ResetTrainCommandState() { SelectedTrain = 0; }
