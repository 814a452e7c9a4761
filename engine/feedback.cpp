#include "engine/feedback.h"

DetectorEntry* DetectorTable = nullptr;
BlockFeedbackEntry* BlockFeedbackTable = nullptr;
