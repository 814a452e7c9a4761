#include "model/sections.h"

SectionRecord SectionTable[MAX_SECTIONS];
SectionRecord SectionBuildTable[MAX_SECTIONS];
SectionRecord SectionTableBackup[MAX_SECTIONS];
int SectionCount = 0;
int SectionBuildCount = 0;
int SectionTotal = 0;
SectionRecord* SavedSectionTable = nullptr;
int SavedSectCount = 0;
int MaxDetectorNo = 0;
SectionBuilderHooks SectionHooks = {};
