#include "model/roster.h"

#include "engine/trains.h"
#include "model/config.h"
#include "model/tables.h"
#include "model/topology.h"
#include "ui/startup.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

class RosterTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(AllocGlobalTables());
    dir_ = fs::path(testing::TempDir()) / (std::string("roster_") + std::to_string(getpid()) + "_" +
                                         testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir_);
    snprintf(WorkIniPath, PathSize, "%s", (dir_ / "kolvaloc.ini").c_str());
  }
  void TearDown() override {
    FreeGlobalTables();
    fs::remove_all(dir_);
  }
  void Roster(const std::string& text) {
    std::ofstream(WorkIniPath, std::ios::binary) << text;
    WritePrivateProfileStringA(nullptr, nullptr, nullptr, WorkIniPath);
  }
  std::string Text() {
    WritePrivateProfileStringA(nullptr, nullptr, nullptr, WorkIniPath);
    std::ifstream f(WorkIniPath, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
  }
  static std::vector<int> Vehicles(int n) {  // (type << 8) | colour behind the locomotive
    std::vector<int> v;
    int guard = 0;
    for (int i = CarList[TrainTable[n].headCar].next; i >= 0 && guard++ < 40; i = CarList[i].next)
      v.push_back(CarList[i].carType << 8 | CarList[i].colour);
    return v;
  }
  fs::path dir_;
};

TEST_F(RosterTest, SectionKeysAndTheirDefaults) {
  Roster(
      "[TRAIN3]\r\nTYPE=diesel\r\n"
      "[TRAIN4]\r\nTYPE=Electric\r\nNAME=A very long train name\r\nID=12\r\nLOCOCOLOR=red\r\nMAXSPEED=333\r\n"
      "WFACTOR=-20\r\nLENGTH=-5\r\nSPEEDCRV=2,3\r\nSPECIAL=ON\r\nSPECIAL2=7\r\n"
      "[TRAIN5]\r\nTYPE=hovercraft\r\nID=5\r\nMAXSPEED=123\r\nLOCOCOLOR=plaid\r\nSPECIAL=255\r\nWFACTOR=0\r\n"
      "[TRAIN6]\r\nTYPE=\r\nID=6\r\n"
      "[TRAIN7]\r\nTYPE=tgv\r\nID=x\r\nMAXSPEED=fast\r\nACCELDECEL=8,0,48,64,112,128,248,248,8,0,56,64,120,128,248,248\r\n");
  EXPECT_EQ(ReadAllTrains(), 2);
  EXPECT_EQ(TrainCount, 2);

  const TrainRecord& t3 = TrainTable[3];
  EXPECT_EQ(CarList[t3.headCar].carType, CAR_DIESEL);
  EXPECT_EQ(CarList[t3.headCar].colour, COLOUR_BLACK);
  EXPECT_EQ(t3.locoAddress, 0);  // not defined
  EXPECT_STREQ(t3.name, "");
  EXPECT_EQ(t3.maxSpeed, 320);
  EXPECT_EQ(t3.wFactor, 4);
  EXPECT_EQ(t3.lengthCells, 1);
  EXPECT_EQ(t3.accelDecel[3], 88);  // the default curve of the default steps
  EXPECT_EQ(t3.minSpeed, (t3.accelTable[1] * 320 + 16) / 32);

  const TrainRecord& t4 = TrainTable[4];
  EXPECT_EQ(CarList[t4.headCar].carType, CAR_ELECTRIC);
  EXPECT_EQ(CarList[t4.headCar].colour, COLOUR_RED);
  EXPECT_STREQ(t4.name, "A very long tra");
  EXPECT_EQ(t4.locoAddress, 12);
  EXPECT_EQ(t4.maxSpeed, 320);
  EXPECT_EQ(t4.wFactor, 10);
  EXPECT_EQ(t4.speedCurve[0], 2);
  EXPECT_EQ(t4.speedCurve[1], 3);
  EXPECT_EQ(t4.speedCurve[2], 3);  // values not given keep the default steps
  EXPECT_EQ(t4.special, 0x11);
  EXPECT_EQ(t4.special2, 7);

  const TrainRecord& t5 = TrainTable[5];
  EXPECT_EQ(CarList[t5.headCar].carType, CAR_STEAM);  // unknown type
  EXPECT_EQ(CarList[t5.headCar].colour, COLOUR_WHITE);  // unknown colour
  EXPECT_EQ(t5.maxSpeed, 120);
  EXPECT_EQ(t5.special, 255 & ~0x22);
  EXPECT_EQ(t5.wFactor, 1);
  EXPECT_LE(t5.minSpeed, 120 / 3);

  EXPECT_EQ(TrainTable[6].locoAddress, 0);  // an empty TYPE is no train
  EXPECT_EQ(TrainTable[7].locoAddress, 0);
  EXPECT_EQ(TrainTable[7].maxSpeed, 320);  // a value without a number takes the default
  EXPECT_EQ(TrainTable[7].accelDecel[3], 64);
  EXPECT_EQ(TrainTable[7].accelTable[31], 31);
}

TEST_F(RosterTest, SpecialOnAndOffKeepTheOtherBits) {
  Roster("[TRAIN1]\r\nTYPE=STEAM\r\nID=1\r\nSPECIAL=OFF\r\n");
  char section[16];
  struct Case {
    BYTE before;
    const char* value;
    BYTE after;
  } cases[] = {
      {0xFF, "OFF", 0xEE}, {0x00, "ON", 0x11}, {0xFF, "ON", 0x33}, {0x22, "1", 0x23}, {0x0C, "0x40", 0x00}, {0xFF, "64", 0x72},
  };
  for (const Case& c : cases) {
    WritePrivateProfileStringA("TRAIN1", "SPECIAL", c.value, WorkIniPath);
    TrainTable[1].special = c.before;
    ASSERT_EQ(ReadTrainSection(1, section), 1);
    EXPECT_EQ(TrainTable[1].special, c.after) << c.value;
  }
  EXPECT_STREQ(section, "TRAIN1");
  EXPECT_EQ(ReadTrainSection(81, section), 0);
  EXPECT_EQ(ReadTrainSection(0, section), 0);
}

TEST_F(RosterTest, VehiclesOfAFreshReadAndOfAReload) {
  Roster(
      "[TRAIN2]\r\nTYPE=STEAM\r\nID=2\r\nLENGTH=9\r\n"
      "WAG1=car\r\nWAG1COLOR=blue\r\nWAG3=tank\r\nWAG4=spaceship\r\nWAG5=truck\r\nWAG5COLOR=yellow\r\n"
      "WAG6=\r\nWAG7=01234567890123456\r\nWAG8=tgvcar\r\nWAG8COLOR=violet\r\n");
  ReadAllTrains();
  // Missing, invalid, empty and overlong entries are skipped; the length follows the vehicles.
  const std::vector<int> all = {CAR_CAR << 8 | COLOUR_BLUE, CAR_TANK << 8 | COLOUR_BLACK,
                                CAR_TRUCK << 8 | COLOUR_YELLOW, CAR_TGVCAR << 8 | COLOUR_WHITE};
  EXPECT_EQ(Vehicles(2), all);
  EXPECT_EQ(TrainTable[2].carsBehind, 4);
  EXPECT_EQ(TrainTable[2].lengthCells, 5);

  EXPECT_EQ(ReadTrainCar("TRAIN2", 2), 0);
  EXPECT_EQ(ReadTrainCar("TRAIN2", 4), 65535);
  EXPECT_EQ(ReadTrainCar("TRAIN2", 6), 65535);
  EXPECT_EQ(ReadTrainCar("TRAIN2", 7), 0);
  EXPECT_TRUE(TrainKeyExists("TRAIN2", 6));
  EXPECT_FALSE(TrainKeyExists("TRAIN2", 2));

  // A reload stops at the first missing vehicle and cuts the old chain there.
  CarList[CarList[TrainTable[2].headCar].next].x = 17;
  ASSERT_EQ(ReloadTrainCars(2), 1);
  EXPECT_EQ(Vehicles(2), std::vector<int>{CAR_CAR << 8 | COLOUR_BLUE});
  EXPECT_EQ(CarList[CarList[TrainTable[2].headCar].next].x, 17);  // cells are kept
  EXPECT_EQ(TrainTable[2].lengthCells, 9);
  // Filling the gap lets the reload reuse the chain and extend it, up to
  // the overlong entry, which counts as missing.
  WritePrivateProfileStringA("TRAIN2", "WAG2", "diesel", WorkIniPath);
  ASSERT_EQ(ReloadTrainCars(2), 1);
  EXPECT_EQ(Vehicles(2), (std::vector<int>{CAR_CAR << 8 | COLOUR_BLUE, CAR_DIESEL << 8 | COLOUR_BLACK,
                                           CAR_TANK << 8 | COLOUR_BLACK, CAR_TRUCK << 8 | COLOUR_YELLOW}));
  EXPECT_EQ(ReloadTrainCars(81), 0);
}

TEST_F(RosterTest, CarRecordsRunOutCleanly) {
  std::string text;
  for (int n = 1; n <= 3; n++) {
    text += "[TRAIN" + std::to_string(n) + "]\r\nTYPE=DIESEL\r\nID=" + std::to_string(n) + "\r\n";
    for (int k = 1; k <= 32; k++) text += "WAG" + std::to_string(k) + "=CAR\r\n";
  }
  Roster(text);
  EXPECT_EQ(ReadAllTrains(), 3);
  EXPECT_EQ(TrainTable[3].carsBehind, 32);
  // Leave 41 records: one train of 33, then 8 for the next, none for the third.
  while (NextCarIndex() < CAR_LIST_USED - 42) {
  }
  ASSERT_EQ(ReadTrain(1), 1);
  EXPECT_EQ(TrainTable[1].carsBehind, 32);
  ASSERT_EQ(ReadTrain(2), 1);
  EXPECT_EQ(TrainTable[2].carsBehind, 7);
  EXPECT_EQ(TrainTable[2].lengthCells, 8);
  EXPECT_EQ(Vehicles(2).size(), 7u);
  ASSERT_EQ(ReadTrain(3), 1);
  EXPECT_EQ(TrainTable[3].headCar, -1);
  EXPECT_EQ(TrainTable[3].carsBehind, 0);
  EXPECT_EQ(NextCarIndex(), -1);
  // Reloads that would grow a train find no record left and stop.
  for (int n = 1; n <= 3; n++) {
    ASSERT_EQ(ReloadTrainCars(n), 1);
    int count = 0;
    for (int i = TrainTable[n].headCar; i >= 0; i = CarList[i].next, count++) ASSERT_LT(i, CAR_LIST_USED);
    EXPECT_EQ(count, n == 3 ? 0 : TrainTable[n].carsBehind + 1) << n;
  }
}

TEST_F(RosterTest, WrittenTrainReadsBackUnchanged) {
  Roster(
      "[TRAIN7]\r\nTYPE=RAILCAR\r\nNAME=Shuttle\r\nID=7\r\nLOCOCOLOR=GREEN\r\nMAXSPEED=145\r\nSPECIAL=1\r\n"
      "SPECIAL2=3\r\nSPEEDCRV=1,1,2,3,5,8,13,14,15,15,15,15,15,15\r\nWFACTOR=6\r\nLENGTH=3\r\n"
      "WAG1=CAR\r\nWAG1COLOR=RED\r\nWAG2=TANK\r\nWAG2COLOR=CYAN\r\n");
  ReadAllTrains();
  TrainRecord before = TrainTable[7];
  std::vector<int> vehicles = Vehicles(7);
  DeleteTrainSection(7);
  ASSERT_EQ(WriteTrainSection(7), 1);
  std::string text = Text();
  EXPECT_NE(text.find("ID= 7"), std::string::npos) << text;
  EXPECT_NE(text.find("ACCELDECEL="), std::string::npos);

  ReadAllTrains();
  const TrainRecord& after = TrainTable[7];
  EXPECT_STREQ(after.name, before.name);
  EXPECT_EQ(after.locoAddress, 7);
  EXPECT_EQ(after.maxSpeed, 145);
  EXPECT_EQ(after.special, before.special);
  EXPECT_EQ(after.special2, 3);
  EXPECT_EQ(0, memcmp(after.speedCurve, before.speedCurve, 14));
  EXPECT_EQ(0, memcmp(after.accelDecel, before.accelDecel, 16));
  EXPECT_EQ(0, memcmp(after.accelTable, before.accelTable, 32));
  EXPECT_EQ(after.wFactor, 6);
  EXPECT_EQ(CarList[after.headCar].carType, CAR_RAILCAR);
  EXPECT_EQ(CarList[after.headCar].colour, COLOUR_GREEN);
  EXPECT_EQ(Vehicles(7), vehicles);

  // A colour beyond the nine is written as white; a vehicle that is no type
  // takes no number, so the one after it is kept.
  CarList[TrainTable[7].headCar].colour = 12;
  int first = CarList[TrainTable[7].headCar].next;
  CarList[first].carType = CAR_NONE;
  DeleteTrainCars(7);
  ASSERT_EQ(WriteTrainSection(7), 1);
  ReadAllTrains();
  EXPECT_EQ(CarList[TrainTable[7].headCar].colour, COLOUR_WHITE);
  EXPECT_EQ(Vehicles(7), std::vector<int>{CAR_TANK << 8 | COLOUR_CYAN});
  EXPECT_EQ(WriteTrainSection(81), 0);
}

TEST_F(RosterTest, DeletingSectionsAndVehicles) {
  Roster("[TRAIN1]\r\nTYPE=STEAM\r\nID=1\r\nWAG1=CAR\r\nWAG1COLOR=RED\r\nWAG32=TANK\r\n[TRAIN2]\r\nTYPE=STEAM\r\nID=2\r\n");
  EXPECT_EQ(DeleteTrainCars(1), 1);
  EXPECT_FALSE(TrainKeyExists("TRAIN1", 1));
  EXPECT_FALSE(TrainKeyExists("TRAIN1", 32));
  EXPECT_EQ(ReadAllTrains(), 2);
  EXPECT_EQ(DeleteTrainSection(2), 1);
  EXPECT_EQ(ReadAllTrains(), 1);
  EXPECT_EQ(Text().find("TRAIN2"), std::string::npos);
  EXPECT_EQ(DeleteTrainSection(81), 0);
  EXPECT_EQ(DeleteTrainCars(0), 0);
}

TEST_F(RosterTest, DamagedRosterReadsWithoutHarm) {
  std::string garbage = "[TRAIN1]\r\nTYPE=STEAM\r\nID=1\r\nWAG1=" + std::string(1 << 20, 'C') + "\r\n";
  for (int i = 0; i < 3000; i++) garbage += (char)(i * 71 % 256);
  Roster(garbage);
  EXPECT_EQ(ReadAllTrains(), 1);
  EXPECT_TRUE(Vehicles(1).empty());
  ReloadAllTrains();
  EXPECT_EQ(TrainCount, 1);
}

}  // namespace

namespace {

TEST(RosterNamesTest, TypeAndColourNamesComeFromTheResources) {
  ResourceInstance = GetModuleHandleA(nullptr);
  LoadTypeAndColourNames();
  EXPECT_STREQ(VehicleTypeNames[1], "Steam");
  EXPECT_STREQ(VehicleTypeNames[9], "TGV Car");
  EXPECT_STREQ(VehicleTypeNames[10], "TGV");
  EXPECT_STREQ(ColourNames[0], "black");
  EXPECT_STREQ(ColourNames[8], "white");

  HMODULE french = LoadLibraryA("kolv_fra.dll");
  ASSERT_NE(french, nullptr);
  ResourceInstance = french;
  LoadTypeAndColourNames();
  EXPECT_STREQ(VehicleTypeNames[3], "\xC9lectrique");  // Windows-1252
  EXPECT_STREQ(VehicleTypeNames[9], "Voiture TGV");
  EXPECT_STREQ(ColourNames[2], "rouge");
  ResourceInstance = nullptr;
  FreeLibrary(french);
}

}  // namespace
