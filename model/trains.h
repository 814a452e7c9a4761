// Train and car records and their two tables.
#pragma once
#include <windows.h>

#include <cstddef>

constexpr int MAX_TRAINS = 80;
// Has to stay MAX_TRAINS + 1: GetTrainSect accepts train 80 and uses it as the index.
constexpr int TRAIN_TABLE_SIZE = 81;   // train n at n, record 0 unused
// Leaves 32 records beyond the last index NextCarIndex hands out.
constexpr int CAR_LIST_SIZE = 2592;
constexpr int CAR_LIST_USED = 2560;    // the roster hands out no index beyond this
// Sizes two arrays inside TrainRecord, so a change shifts the later fields and breaks the offset
// checks.
constexpr int TAIL_SLOTS = 5;

// `special` bits
constexpr BYTE SPECIAL_F0 = 0x01;
constexpr BYTE SPECIAL_BACK_EMF = 0x02;
// The function bits are not adjacent: F1 to F4 are 0x04, 0x08, 0x40 and 0x80, so a bit cannot be
// found by shifting by the function number.
constexpr BYTE SPECIAL_F1 = 0x04;
constexpr BYTE SPECIAL_F2 = 0x08;
constexpr BYTE SPECIAL_HAS_FUNCTIONS = 0x10;
constexpr BYTE SPECIAL_REVERSE = 0x20;
constexpr BYTE SPECIAL_F3 = 0x40;
constexpr BYTE SPECIAL_F4 = 0x80;
// `waitFlags` bits
constexpr BYTE WAIT_TRAIN_MASK = 0x7F;
// Shares its byte with the low seven bits, so mask before reading those: 0x85 is this flag plus 5.
// Seven bits reach 127, enough for MAX_TRAINS.
constexpr BYTE WAIT_PAUSE_STARTED = 0x80;
// `runFlags` bits
constexpr BYTE RUN_NO_RAMP = 0x01;
constexpr BYTE RUN_HELD_FORBIDDEN_SIGNAL = 0x02;
constexpr BYTE RUN_HELD_MANUAL_SIGNAL = 0x04;
constexpr BYTE RUN_ON_ITINERARY = 0x08;
// The pause or waits of the step the train stands at are over: its route no
// longer ends at that step. Cleared when the head enters another section.
constexpr BYTE RUN_STOP_SERVED = 0x10;
// `cmdFlags` bits
constexpr BYTE CMD_PLACED_CLEAR = 0x01;
constexpr BYTE CMD_RESEND_STOP = 0x02;
constexpr BYTE CMD_SEND_DIRECTION = 0x04;
constexpr BYTE CMD_SOUNDS_ON = 0x08;

// One train, with a fixed layout of 208 bytes. Its vehicles are not stored here: headCar starts a
// chain through CarList.
struct TrainRecord {
  DWORD moveTime;
  DWORD lastMoveTime;
  DWORD routeSet;
  DWORD spareTime;
  DWORD waitUntil;
  // An index into CarList, not a pointer; test for a negative value before using it.
  SHORT headCar;           // -1 = no vehicles
  SHORT maxSpeed;
  SHORT minSpeed;
  SHORT speed;
  SHORT targetSpeed;
  SHORT speedLimit;
  SHORT entrySpeed;
  SHORT effectiveLimit;
  SHORT ramp;
  WORD conflictSection;
  SHORT itiStep;
  WORD sectionId;
  SHORT waitSectionLabel;
  SHORT waitEvent;
  SHORT lastSection;
  SHORT tailSections[TAIL_SLOTS];
  BYTE tailCountdown[TAIL_SLOTS];
  BYTE waitFlags;
  BYTE wFactor;
  BYTE lengthCells;
  BYTE locoAddress;        // 0 = train not defined
  BYTE placed;
  BYTE special;
  BYTE carsBehind;
  BYTE crossingCountA;
  BYTE crossingCountB;
  BYTE crossingCellA[2];   // column, row
  BYTE crossingCellB[2];
  BYTE detectorDistance;
  BYTE blockDistance;
  BYTE detectorAhead;
  BYTE expectedDetector;
  // Written as signed char because plain char may be unsigned, which would turn -1 into 255.
  signed char expectedBlock;  // -1 = none
  signed char blockAhead;
  signed char itinerary;      // -1 = none
  signed char grade;
  BYTE runFlags;
  BYTE onGrade;
  BYTE reversed;
  BYTE speedCurve[14];
  BYTE special2;
  BYTE accelDecel[16];
  BYTE accelTable[32];
  BYTE brakeTable[32];
  char name[16];
  BYTE resetCountA;
  BYTE resetCountB;
  BYTE resetCellA[2];
  BYTE resetCellB[2];
  BYTE cmdFlags;
};
// These checks stop the build when a field is added, resized or moved. The offsets add up from the
// sizes: five DWORDs put headCar at 20, and five SHORTs from 50 put tailCountdown at 60.
static_assert(sizeof(TrainRecord) == 208);
static_assert(offsetof(TrainRecord, waitUntil) == 16);
static_assert(offsetof(TrainRecord, headCar) == 20);
static_assert(offsetof(TrainRecord, conflictSection) == 38);
static_assert(offsetof(TrainRecord, lastSection) == 48);
static_assert(offsetof(TrainRecord, tailSections) == 50);
static_assert(offsetof(TrainRecord, tailCountdown) == 60);
static_assert(offsetof(TrainRecord, locoAddress) == 68);
static_assert(offsetof(TrainRecord, crossingCellA) == 74);
static_assert(offsetof(TrainRecord, expectedBlock) == 82);
static_assert(offsetof(TrainRecord, reversed) == 88);
static_assert(offsetof(TrainRecord, speedCurve) == 89);
static_assert(offsetof(TrainRecord, special2) == 103);
static_assert(offsetof(TrainRecord, accelDecel) == 104);
static_assert(offsetof(TrainRecord, accelTable) == 120);
static_assert(offsetof(TrainRecord, brakeTable) == 152);
static_assert(offsetof(TrainRecord, name) == 184);
static_assert(offsetof(TrainRecord, resetCellA) == 202);
static_assert(offsetof(TrainRecord, cmdFlags) == 206);

// Values count up from 1 to 10 for CAR_TGVLOC; a BYTE base lets them fit carType.
enum CarType : BYTE {
  CAR_STEAM = 1, CAR_DIESEL, CAR_ELECTRIC, CAR_RAILCAR, CAR_CAR, CAR_TRUCK, CAR_TANK,
  CAR_TGV, CAR_TGVCAR, CAR_TGVLOC, CAR_NONE = 255
};
enum CarColour : BYTE {
  COLOUR_BLACK, COLOUR_BLUE, COLOUR_RED, COLOUR_GREEN, COLOUR_MAGENTA, COLOUR_BROWN,
  COLOUR_YELLOW, COLOUR_CYAN, COLOUR_WHITE
};
constexpr WORD SPRITE_NONE = 0xFFFF;  // spriteX and spriteY both = no sprite

// One vehicle, linked to the following one by index, so a train's order lies in the links and not
// in the position in CarList.
struct CarRecord {
  SHORT sectionId;
  WORD spriteX;
  WORD spriteY;
  SHORT next;              // -1 = last vehicle
  BYTE carType;
  BYTE colour;
  signed char x;
  signed char y;
  // While this is -1, GetCarSect falls back to slot A of the cell, since no side matches slot B.
  signed char entrySide;   // -1 = not set
  signed char exitSide;
  BYTE spriteOrient;
  signed char subStep;
};
static_assert(sizeof(CarRecord) == 16);
static_assert(offsetof(CarRecord, next) == 6);
static_assert(offsetof(CarRecord, carType) == 8);
static_assert(offsetof(CarRecord, x) == 10);
static_assert(offsetof(CarRecord, entrySide) == 12);
static_assert(offsetof(CarRecord, subStep) == 15);

// Null until assigned, which is why GetTrainSect tests both pointers first.
extern TrainRecord* TrainTable;  // TRAIN_TABLE_SIZE records
extern CarRecord* CarList;       // CAR_LIST_SIZE records

inline bool TrainDefined(const TrainRecord& t) { return t.locoAddress != 0; }
inline bool TrainPlaced(const TrainRecord& t) { return t.placed != 0; }
