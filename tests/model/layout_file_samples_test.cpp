// The sample layouts under examples/ open whole and save again to the same bytes.
#include "display/itineraries.h"
#include "engine/feedback.h"
#include "model/config.h"
#include "model/layout_file.h"
#include "model/layout_file_fixture.h"
#include "model/layout_reader.h"
#include "model/sections.h"
#include "model/trains.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <utility>

namespace {

struct Samples : LayoutFileTest {
  // Opens a copy of the sample and saves it again beside the copy.
  std::string OpenAndSave(const char* name, std::string* saved) {
    std::string sample = ReadBytes(std::string(KOLV_SOURCE_DIR) + "/examples/" + name);
    EXPECT_FALSE(sample.empty()) << name;
    std::string copy = Path(name);
    WriteBytes(copy, sample);
    EXPECT_EQ(ReadLayoutFileAt(copy.c_str(), nullptr), LOAD_OK);
    std::string again = Path(std::string("again_") + name);
    EXPECT_EQ(WriteLayoutFileAt(again.c_str(), nullptr), 1);
    *saved = ReadBytes(again);
    return sample;
  }
  int Placed() {
    int n = 0;
    for (int t = 1; t <= MAX_TRAINS; t++) n += TrainDefined(TrainTable[t]) && TrainPlaced(TrainTable[t]);
    return n;
  }
  int Cells(BYTE kind) {
    int n = 0;
    for (int x = 0; x < GridWidth; x++)
      for (int y = 0; y < GridHeight; y++) n += GridCell(x, y).elementKind == kind;
    return n;
  }
};

TEST_F(Samples, DemoHasItsStationCrossingTrainsAndItineraries) {
  std::string saved, sample = OpenAndSave("demo.dav", &saved);
  EXPECT_EQ(Placed(), 3);
  EXPECT_EQ(ItineraryCount, 2);
  EXPECT_STREQ(ItineraryTable[1]->name, "Into the siding");
  EXPECT_EQ(Cells(EK_LEVEL_CROSSING), 1);
  EXPECT_EQ(Cells(EK_TURNOUT), 2);
  EXPECT_EQ(Cells(EK_SIGNAL), 4);
  EXPECT_GE(SectionCount, 4);
  EXPECT_EQ(saved, sample);
  // Its trains sound, with files of the project's Audio folder.
  for (int t = 1; t <= 3; t++) EXPECT_TRUE(TrainTable[t].cmdFlags & CMD_SOUNDS_ON) << t;
  for (auto [section, key] : {std::pair{"AUDIO", "LC1CLIP"}, {"AUDIO", "HORN1CLIP"}, {"TRAIN1", "TR_RUN_CLIP"},
                              {"TRAIN2", "TR_HORN_CLIP"}}) {
    char name[MAX_PATH] = "";
    GetPrivateProfileStringA(section, key, "", name, sizeof name, WorkIniPath);
    EXPECT_TRUE(name[0] && std::filesystem::exists(std::string(KOLV_SOURCE_DIR) + "/Audio/" + name)) << key;
  }
}

TEST_F(Samples, LargestFillsTheGridAndEveryTable) {
  std::string saved, sample = OpenAndSave("largest.dav", &saved);
  EXPECT_EQ(GridWidth, GRID_COLUMNS);
  EXPECT_EQ(GridHeight, GRID_ROWS);
  EXPECT_EQ(Placed(), MAX_TRAINS);
  EXPECT_EQ(ItineraryCount, MAX_ITINERARIES);
  EXPECT_GT(ItineraryTable[79]->stepCount, 100);
  EXPECT_GT(SectionCount, 400);
  EXPECT_EQ(DetectorTable[MAX_DETECTORS - 1].label, MAX_DETECTORS);
  EXPECT_GT(sample.size(), 200000u);
  EXPECT_EQ(saved, sample);
}

}  // namespace
