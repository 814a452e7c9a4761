// Sections: their records and the builder that derives them from the grid.
#pragma once
#include <windows.h>

#include <cstddef>

struct PathList;

constexpr int MAX_SECTIONS = 1024;

// sectFlags bits
constexpr BYTE SECT_SIGNAL_CLOSED = 0x01;
constexpr BYTE SECT_END_OF_TRACK = 0x02;
// sectKind values
constexpr BYTE SK_WALKED = 0;
constexpr BYTE SK_TURNOUT_NEW = 1;
constexpr BYTE SK_TURNOUT_KEPT = 2;  // also a new double slip
constexpr BYTE SK_SHARED_CROSSING_TRACK = 254;
constexpr BYTE SK_CROSSING = 255;

struct SectionRecord {
  WORD sectionId;
  WORD cellCount;
  WORD length;
  WORD labelX;
  WORD labelY;
  BYTE polStartX;
  BYTE polStartY;
  BYTE polStartSide;
  BYTE polEndX;
  BYTE polEndY;
  BYTE polEndSide;
  BYTE label;
  BYTE labelRotation;
  BYTE maxSpeed10;  // 31 = no limit
  BYTE reservedBy;
  BYTE reservedBy2;
  BYTE occupiedBy;
  BYTE endAX;
  BYTE endAY;
  BYTE endBX;
  BYTE endBY;
  BYTE restoreMark;
  BYTE endASide;
  BYTE endBSide;
  BYTE sectFlags;
  BYTE sectKind;
  signed char electricBlock;  // -1 = none
};
static_assert(sizeof(SectionRecord) == 32);
static_assert(offsetof(SectionRecord, polStartX) == 10);
static_assert(offsetof(SectionRecord, label) == 16);
static_assert(offsetof(SectionRecord, endAX) == 22);
static_assert(offsetof(SectionRecord, restoreMark) == 26);
static_assert(offsetof(SectionRecord, electricBlock) == 31);

extern SectionRecord SectionTable[MAX_SECTIONS];       // section n at n - 1
extern SectionRecord SectionBuildTable[MAX_SECTIONS];  // working table of a build
extern SectionRecord SectionTableBackup[MAX_SECTIONS];
extern int SectionCount;
extern int SectionBuildCount;
extern int SectionTotal;
extern SectionRecord* SavedSectionTable;  // allocated on first use and kept
extern int SavedSectCount;
extern int MaxDetectorNo;

// The three section tables cleared, no section.
void ResetSectionTables();

// Results of BuildSectList.
constexpr int BUILD_OK = 1;
constexpr int BUILD_NO_MEMORY = 0;
constexpr int BUILD_FAILED = 2;

int BuildSectList(BOOL show);
int TraceRailPath(SectionRecord* record, PathList* list, int x, int y, int side, BOOL show);
int NumberPathSect(SectionRecord* record, int x, int y, int n, BOOL show);
int BuildOneSect(int oldNumber, int x, int y, BOOL show);
void InitSectRec(SectionRecord* record, int n, int x, int y, int side, int exitSide, int kind);
void CopySectRec(SectionRecord* destination, const SectionRecord* source);
int FloodSect(int oldNumber, PathList* list, int x, int y);
int FindSectByEnds(int x1, int y1, int x2, int y2);
SectionRecord* SaveSectTable();
void RestoreSectAttr(SectionRecord* saved);
void CalcMaxDetectorNo();

// Hooks of the builder into the display, the engine and the message boxes, set by
// those modules. Without them nothing is drawn and a refusal is only traced.
struct SectionBuilderHooks {
  void (*invertCell)(int x, int y);    // a cell of the section being numbered
  void (*redrawCell)(int x, int y);    // a cell turned into an end of track
  void (*invalidateLayout)();          // end of a build with show
  void (*tooManySections)();           // the track needs more than MAX_SECTIONS sections
  void (*computePolarity)();           // after a successful build
};
extern SectionBuilderHooks SectionHooks;
