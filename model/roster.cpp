// Train roster in the working configuration file.
#include "model/roster.h"

#include "model/trains.h"
#include "model/config.h"
#include "model/topology.h"
#include "model/speed_curves.h"
#include "model/profile_copy.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

int TrainCount;
char VehicleTypeNames[11][12];
char ColourNames[9][10];
BYTE LocoTypeRead;
BYTE LocoColourRead;

namespace {

constexpr int MaxCarsPerTrain = 32;
const char* const TypeWords[11] = {"",    "STEAM", "DIESEL", "ELECTRIC", "RAILCAR", "CAR",
                                   "TRUCK", "TANK", "TGV",    "TGVCAR",   "TGVLOC"};
const char* const ColourWords[9] = {"BLACK", "BLUE", "RED", "GREEN", "MAGENTA", "BROWN", "YELLOW", "CYAN", "WHITE"};

bool ValidTrain(int n) { return n >= 1 && n <= MAX_TRAINS; }

void SectionName(int n, char* section) { sprintf(section, "TRAIN%d", n); }

// The section of the train being read, held while ReadTrain or
// ReloadTrainCars reads its many keys.
ProfileSectionCopy TrainSectionRead;

DWORD ReadKey(const char* section, const char* key, const char* def, char* text, DWORD size) {
  if (TrainSectionRead.Holds(section)) return TrainSectionRead.Get(key, def, text, size);
  return GetPrivateProfileStringA(section, key, def, text, size, WorkIniPath);
}

// Holds train n's section from the file as it is now (flushed first, as the
// section read does) until the scope ends.
struct TrainSectionScope {
  explicit TrainSectionScope(int n) {
    if (!ValidTrain(n)) return;
    char section[16];
    SectionName(n, section);
    WritePrivateProfileStringA(nullptr, nullptr, nullptr, WorkIniPath);
    TrainSectionRead.Take(section, WorkIniPath);
  }
  ~TrainSectionScope() { TrainSectionRead.Drop(); }
};

// A text value in capitals, at most 15 characters.
void ToWord(const char* text, char word[16]) {
  int i = 0;
  for (; i < 15 && text[i]; i++) word[i] = (char)toupper((unsigned char)text[i]);
  word[i] = 0;
}

void ReadWord(const char* section, const char* key, const char* def, char word[16]) {
  char text[64];
  ReadKey(section, key, def, text, sizeof text);
  ToWord(text, word);
}

// A decimal value; a text that holds no number takes the default.
LONG ReadNumber(const char* section, const char* key, LONG def) {
  char text[64];
  ReadKey(section, key, "", text, sizeof text);
  char* end = nullptr;
  long v = strtol(text, &end, 10);
  if (end == text) return def;
  return v > 1000000 ? 1000000 : v < -1000000 ? -1000000 : (LONG)v;
}

// Comma-separated bytes: the values present are taken in order, the others
// are left as they are. Returns the number of values.
int ReadByteList(const char* section, const char* key, const char* def, BYTE* values, int count) {
  char text[256];
  ReadKey(section, key, def, text, sizeof text);
  const char* p = text;
  int n = 0;
  while (n < count) {
    char* end = nullptr;
    long v = strtol(p, &end, 10);
    if (end == p) break;
    values[n++] = (BYTE)(v < 0 ? 0 : v > 255 ? 255 : v);
    p = end;
    while (*p == ' ') p++;
    if (*p != ',') break;
    p++;
  }
  return n;
}

int WordIndex(const char* word, const char* const* words, int count) {
  for (int i = 0; i < count; i++)
    if (strcmp(word, words[i]) == 0) return i;
  return -1;
}

int ColourOf(const char* word) {
  int c = WordIndex(word, ColourWords, 9);
  return c < 0 ? (int)COLOUR_WHITE : c;
}

const char* ColourWord(BYTE colour) { return ColourWords[colour > COLOUR_WHITE ? (BYTE)COLOUR_WHITE : colour]; }

// A fresh CarList record of the given type and colour at the end of a chain.
int NewCar(BYTE type, BYTE colour) {
  int index = NextCarIndex();
  if (index < 0) return -1;
  CarRecord& car = CarList[index];
  memset(&car, 0, sizeof car);
  car.next = -1;
  car.carType = type;
  car.colour = colour;
  return index;
}

BOOL WriteKey(const char* section, const char* key, const char* value) {
  return WritePrivateProfileStringA(section, key, value, WorkIniPath);
}

}  // namespace

namespace {
// Reads WAGk with the two defaults of the presence test; false when absent,
// else the value (at most 31 characters) and its length.
bool ReadCarKey(const char* section, int k, char text[32], DWORD* length) {
  char key[16];
  sprintf(key, "WAG%d", k);
  DWORD a = ReadKey(section, key, "01234567890123456789", text, 32);
  DWORD b = ReadKey(section, key, "012345678901234567890", text, 32);
  *length = b;
  return !(a == 20 && b == 21);
}
}  // namespace

BOOL TrainKeyExists(const char* section, int k) {
  char text[32];
  DWORD length;
  return ReadCarKey(section, k, text, &length);
}

int ReadTrainCar(const char* section, int k) {
  char text[32];
  DWORD length;
  if (!ReadCarKey(section, k, text, &length) || length > 16) return 0;
  char word[16];
  ToWord(text, word);
  int type = WordIndex(word, TypeWords, 11);
  if (type <= 0) return 65535;
  char key[24];
  sprintf(key, "WAG%dCOLOR", k);
  ReadWord(section, key, "BLACK", word);
  return (type << 8) | ColourOf(word);
}

int ReadTrainSection(int n, char* section) {
  if (!ValidTrain(n)) return 0;
  SectionName(n, section);
  WritePrivateProfileStringA(nullptr, nullptr, nullptr, WorkIniPath);
  char word[16];
  ReadWord(section, "TYPE", "", word);
  if (!*word) return 0;
  TrainRecord& t = TrainTable[n];

  static const BYTE locoTypes[] = {CAR_STEAM, CAR_DIESEL, CAR_ELECTRIC, CAR_RAILCAR, CAR_TGV};
  static const char* const locoWords[] = {"STEAM", "DIESEL", "ELECTRIC", "RAILCAR", "TGV"};
  int type = WordIndex(word, locoWords, 5);
  LocoTypeRead = type < 0 ? (BYTE)CAR_STEAM : locoTypes[type];

  char name[64];
  ReadKey(section, "NAME", "", name, sizeof name);
  memset(t.name, 0, sizeof t.name);
  size_t nameLength = strlen(name);
  memcpy(t.name, name, nameLength < sizeof t.name - 1 ? nameLength : sizeof t.name - 1);

  LONG id = ReadNumber(section, "ID", 0);
  t.locoAddress = (BYTE)(id < 0 ? 0 : id > 255 ? 255 : id);

  ReadWord(section, "LOCOCOLOR", "BLACK", word);
  LocoColourRead = (BYTE)ColourOf(word);

  LONG maxSpeed = ReadNumber(section, "MAXSPEED", 320);
  if (maxSpeed < 0) maxSpeed = 0;
  if (maxSpeed > 320) maxSpeed = 320;
  t.maxSpeed = (SHORT)(maxSpeed / 5 * 5);

  char special[64];
  ReadKey(section, "SPECIAL", "0", special, sizeof special);
  ToWord(special, word);
  if (strcmp(word, "ON") == 0) {
    t.special = (BYTE)((t.special | 0x11) & 0x33);
  } else if (strcmp(word, "OFF") == 0) {
    t.special = (BYTE)(t.special & ~0x11);
  } else {
    LONG v = strtol(special, nullptr, 10);
    t.special = (BYTE)((t.special & 0x32) | (v & ~0x22));
  }
  t.special2 = (BYTE)ReadNumber(section, "SPECIAL2", 0);

  ReadByteList(section, "SPEEDCRV", "1,2,3,4,5,6,7,8,9,10,11,12,13,14", t.speedCurve, 14);
  if (ReadByteList(section, "ACCELDECEL", "", t.accelDecel, 16) == 0) memset(t.accelDecel, 255, sizeof t.accelDecel);

  LONG w = labs(ReadNumber(section, "WFACTOR", 4));
  t.wFactor = (BYTE)(w < 1 ? 1 : w > 10 ? 10 : w);
  LONG len = labs(ReadNumber(section, "LENGTH", 1));
  t.lengthCells = (BYTE)(len < 1 ? 1 : len > 32 ? 32 : len);

  CheckSpeedCurve(n);
  int step = t.accelTable[1] ? t.accelTable[1] : 1;
  int minSpeed = (step * t.maxSpeed + 16) / 32;
  if (minSpeed > t.maxSpeed / 3) minSpeed = t.maxSpeed / 3;
  t.minSpeed = (SHORT)minSpeed;
  return 1;
}

int ReadTrain(int n) {
  char section[16];
  TrainSectionScope held(n);
  if (!ReadTrainSection(n, section)) return 0;
  TrainRecord& t = TrainTable[n];
  t.placed = 0;
  t.speed = t.targetSpeed = t.entrySpeed = t.effectiveLimit = t.ramp = 0;
  t.moveTime = t.lastMoveTime = 0;
  t.conflictSection = 0;
  t.reversed = 0;
  t.carsBehind = 0;
  t.headCar = (SHORT)NewCar(LocoTypeRead, LocoColourRead);
  // Without a record for the locomotive the train has no vehicles at all.
  int last = t.headCar;
  for (int k = 1; last >= 0 && k <= MaxCarsPerTrain; k++) {
    int car = ReadTrainCar(section, k);
    if (car == 0 || car == 65535) continue;
    int index = NewCar((BYTE)(car >> 8), (BYTE)car);
    if (index < 0) break;
    CarList[last].next = (SHORT)index;
    last = index;
    t.carsBehind++;
  }
  t.lengthCells = (BYTE)(t.carsBehind + 1);
  return 1;
}

int ReloadTrainCars(int n) {
  char section[16];
  TrainSectionScope held(n);
  if (!ReadTrainSection(n, section)) return 0;
  TrainRecord& t = TrainTable[n];
  if (t.headCar < 0) t.headCar = (SHORT)NewCar(LocoTypeRead, LocoColourRead);
  if (t.headCar < 0) {
    t.carsBehind = 0;
    return 1;
  }
  CarList[t.headCar].carType = LocoTypeRead;
  CarList[t.headCar].colour = LocoColourRead;
  t.carsBehind = 0;
  int last = t.headCar;
  for (int k = 1; k <= MaxCarsPerTrain; k++) {
    int car = ReadTrainCar(section, k);
    if (car == 0) break;
    if (car == 65535) continue;
    int index = CarList[last].next;
    if (index < 0) {
      // The same limit as a fresh read: no record past the last one.
      index = NewCar((BYTE)(car >> 8), (BYTE)car);
      if (index < 0) break;
      CarList[last].next = (SHORT)index;
    }
    CarList[index].carType = (BYTE)(car >> 8);
    CarList[index].colour = (BYTE)car;
    last = index;
    t.carsBehind++;
  }
  CarList[last].next = -1;
  return 1;
}

int ReadAllTrains() {
  for (int i = 0; i < TRAIN_TABLE_SIZE; i++) {
    TrainRecord& t = TrainTable[i];
    t.moveTime = t.lastMoveTime = t.routeSet = t.spareTime = t.waitUntil = 0;
    t.maxSpeed = t.speed = t.targetSpeed = t.effectiveLimit = t.ramp = 0;
    t.conflictSection = 0;
    t.waitSectionLabel = t.waitEvent = t.lastSection = 0;
    memset(t.tailSections, 0, sizeof t.tailSections);
    memset(t.tailCountdown, 0, sizeof t.tailCountdown);
    t.waitFlags = t.locoAddress = t.placed = t.special = t.carsBehind = 0;
    t.crossingCountA = t.crossingCountB = 0;
    memset(t.crossingCellA, 0, sizeof t.crossingCellA);
    memset(t.crossingCellB, 0, sizeof t.crossingCellB);
    t.detectorDistance = t.blockDistance = t.detectorAhead = t.expectedDetector = 0;
    t.blockAhead = 0;
    t.grade = 0;
    t.runFlags = t.onGrade = t.reversed = 0;
    t.resetCountA = t.resetCountB = 0;
    memset(t.resetCellA, 0, sizeof t.resetCellA);
    memset(t.resetCellB, 0, sizeof t.resetCellB);
    memset(t.name, 0, sizeof t.name);
    t.cmdFlags = 0;
    t.expectedBlock = (signed char)255;
    for (int k = 0; k < 14; k++) t.speedCurve[k] = (BYTE)(k + 1);
    DefaultSpeedCurve(i);
    CheckSpeedCurve(i);
  }
  memset(CarList, 0, sizeof(CarRecord) * CAR_LIST_SIZE);
  ResetCarIndex();
  TrainCount = 0;
  for (int n = 1; n <= MAX_TRAINS; n++) ReadTrain(n);
  for (int n = 1; n <= MAX_TRAINS; n++)
    if (TrainDefined(TrainTable[n])) TrainCount++;
  return TrainCount;
}

void ReloadAllTrains() {
  memset(CarList, 0, sizeof(CarRecord) * CAR_LIST_SIZE);
  ReadAllTrains();
}

int WriteTrainSection(int n) {
  if (!ValidTrain(n)) return 0;
  char section[16], text[128];
  SectionName(n, section);
  const TrainRecord& t = TrainTable[n];
  const CarRecord* head = t.headCar >= 0 ? &CarList[t.headCar] : nullptr;

  sprintf(text, "%2d", t.locoAddress);
  if (!WriteKey(section, "ID", text)) return 0;
  if (t.name[0]) {
    char name[sizeof t.name + 1] = {};
    memcpy(name, t.name, sizeof t.name);
    if (!WriteKey(section, "NAME", name)) return 0;
  }
  if (head && head->carType >= 1 && head->carType <= 10 && !WriteKey(section, "TYPE", TypeWords[head->carType])) return 0;
  if (!WriteKey(section, "LOCOCOLOR", ColourWord(head ? head->colour : (BYTE)COLOUR_BLACK))) return 0;
  sprintf(text, "%d", t.maxSpeed);
  if (!WriteKey(section, "MAXSPEED", text)) return 0;
  const BYTE* c = t.speedCurve;
  sprintf(text, "%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d", c[0], c[1], c[2], c[3], c[4], c[5], c[6], c[7], c[8],
          c[9], c[10], c[11], c[12], c[13]);
  if (!WriteKey(section, "SPEEDCRV", text)) return 0;
  const BYTE* a = t.accelDecel;
  sprintf(text, "%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d", a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7],
          a[8], a[9], a[10], a[11], a[12], a[13], a[14], a[15]);
  if (!WriteKey(section, "ACCELDECEL", text)) return 0;
  sprintf(text, "%d", t.special);
  WriteKey(section, "SPECIAL", text);
  sprintf(text, "%d", t.special2);
  WriteKey(section, "SPECIAL2", text);
  sprintf(text, "%d", t.wFactor);
  if (!WriteKey(section, "WFACTOR", text)) return 0;
  sprintf(text, "%d", t.lengthCells);
  if (!WriteKey(section, "LENGTH", text)) return 0;

  // The vehicles behind the locomotive, numbered in chain order; one that
  // is no vehicle type takes no number, so none after it is lost.
  int k = 1;
  int guard = 0;
  for (int i = head ? head->next : -1; i >= 0 && i < CAR_LIST_SIZE && guard < CAR_LIST_SIZE; i = CarList[i].next, guard++) {
    const CarRecord& car = CarList[i];
    if (car.carType < 1 || car.carType > 10) continue;
    char key[24];
    sprintf(key, "WAG%d", k);
    if (!WriteKey(section, key, TypeWords[car.carType])) return 0;
    sprintf(key, "WAG%dCOLOR", k);
    if (!WriteKey(section, key, ColourWord(car.colour))) return 0;
    k++;
  }
  return 1;
}

int DeleteTrainSection(int n) {
  if (!ValidTrain(n)) return 0;
  char section[16];
  SectionName(n, section);
  WritePrivateProfileStringA(section, nullptr, nullptr, WorkIniPath);
  return 1;
}

int DeleteTrainCars(int n) {
  if (!ValidTrain(n)) return 0;
  char section[16], key[24];
  SectionName(n, section);
  for (int k = 1; k <= MaxCarsPerTrain; k++) {
    sprintf(key, "WAG%d", k);
    WritePrivateProfileStringA(section, key, nullptr, WorkIniPath);
    sprintf(key, "WAG%dCOLOR", k);
    WritePrivateProfileStringA(section, key, nullptr, WorkIniPath);
  }
  return 1;
}

void LoadTypeAndColourNames() {
  for (int i = 1; i <= 10; i++) LoadStringA(ResourceInstance, 239 + i, VehicleTypeNames[i], sizeof VehicleTypeNames[i]);
  for (int i = 0; i <= 8; i++) LoadStringA(ResourceInstance, 17 + i, ColourNames[i], sizeof ColourNames[i]);
}
