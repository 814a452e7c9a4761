#include "engine/train_commands.h"

BYTE SelectedTrain = 0;
