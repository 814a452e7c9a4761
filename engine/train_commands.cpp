#include "engine/train_commands.h"

BYTE SelectedTrain = 0;

BYTE PreviousSelectedTrain = 0;

void ResetTrainCommandState() {
  SelectedTrain = 0;
  PreviousSelectedTrain = 0;
}
