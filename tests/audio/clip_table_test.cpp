#include <gtest/gtest.h>

#include <cstdlib>

#include "audio/audio_play.h"
#include "audio_fixture.h"

namespace {

int Flat(DWORD) { return 1000; }

class ClipTableTest : public ::testing::Test {
 protected:
  CAudioPlay a;
  void Put(int slot, int id) {
    ClipSlot c = MakeClip(id, 10, Flat);
    ASSERT_EQ(a.PutClip(c, 0, 0), slot);
  }
  bool UsedSlotsArePrefix() {
    for (int i = 0; i < CLIP_TABLE_SIZE; ++i)
      if ((a.ClipTable[i].samples != nullptr) != (i < a.ClipCount)) return false;
    return true;
  }
};

TEST_F(ClipTableTest, FindClipStopsAtClipCount) {
  Put(0, 5);
  Put(1, 6);
  EXPECT_EQ(a.FindClip(5), -1);  // not packed yet: invisible
  EXPECT_EQ(a.PackClips(), 2);
  EXPECT_EQ(a.FindClip(6), 1);
  a.ClipCount = 1;
  EXPECT_EQ(a.FindClip(6), -1);
}

TEST_F(ClipTableTest, RemoveAndPackKeepUsedSlotsAtTheFront) {
  Put(0, 10);
  Put(1, 11);
  Put(2, 12);
  a.PackClips();
  EXPECT_EQ(a.RemoveClip(10), 1);
  EXPECT_EQ(a.ClipCount, 2);
  EXPECT_EQ(a.ClipTable[0].id, 12);  // the last slot fills the hole
  EXPECT_EQ(a.ClipTable[1].id, 11);
  EXPECT_TRUE(UsedSlotsArePrefix());
  EXPECT_EQ(a.RemoveClip(10), 0);
}

TEST_F(ClipTableTest, PackingFillsHolesFromTheBackInReverseOrder) {
  for (int i = 0; i < 5; ++i) Put(i, 20 + i);
  for (int id : {20, 21, 23}) {
    int i = 0;
    while (a.ClipTable[i].id != id) ++i;
    std::free(a.ClipTable[i].samples);
    a.ClipTable[i].samples = nullptr;
    a.ClipTable[i].id = -1;
  }
  EXPECT_EQ(a.PackClips(), 2);
  EXPECT_EQ(a.ClipTable[0].id, 24);
  EXPECT_EQ(a.ClipTable[1].id, 22);
  EXPECT_EQ(a.ClipTable[2].id, -1);
  EXPECT_EQ(a.ClipTable[4].mark1, -1.0f);
  EXPECT_TRUE(UsedSlotsArePrefix());
}

TEST_F(ClipTableTest, FullTableRefusesAndLeavesSamplesWithCaller) {
  for (int i = 0; i < CLIP_TABLE_SIZE; ++i) Put(i, 1000 + i);
  a.PackClips();
  ClipSlot extra = MakeClip(5000, 10, Flat);
  EXPECT_EQ(a.PutClip(extra, 0, 0), -1);
  std::free(extra.samples);
  // An id already there is answered with its slot and the record is not taken.
  ClipSlot again = MakeClip(1003, 10, Flat);
  EXPECT_EQ(a.PutClip(again, 0, 0), 3);
  std::free(again.samples);
}

TEST_F(ClipTableTest, ReplaceKeepsTheScaledPosition) {
  ClipSlot c = MakeClip(7, 4000, Flat);
  AddClip(a, c);
  a.ClipTable[0].position = 1000;
  ClipSlot shorter = MakeClip(7, 2000, Flat, CLIP_ONCE, 90);
  EXPECT_EQ(a.PutClip(shorter, 1, 1), 0);
  EXPECT_FLOAT_EQ(a.ClipTable[0].position, 500);
  EXPECT_EQ(a.ClipTable[0].count, 2000u);
  EXPECT_EQ(a.ClipTable[0].state, CLIP_ONCE);
  EXPECT_EQ(a.ClipTable[0].volume, 90);
  ClipSlot fresh = MakeClip(7, 3000, Flat);
  a.PutClip(fresh, 1, 0);
  EXPECT_FLOAT_EQ(a.ClipTable[0].position, 0);
}

TEST_F(ClipTableTest, VolumeIsLimitedTo255) {
  AddClip(a, MakeClip(9, 10, Flat));
  EXPECT_EQ(a.SetClipVolume(9, 300), 1);
  EXPECT_EQ(a.ClipTable[0].volume, 255);
  EXPECT_EQ(a.SetClipVolume(8, 10), 0);
}

TEST_F(ClipTableTest, StopClipByStateAndNow) {
  struct Row {
    BYTE state;
    int now;
    int found;
    BYTE after;
    float position;
  } rows[] = {
      {CLIP_STOPPED, 0, 0, CLIP_STOPPED, 5}, {CLIP_STOPPED, 1, 0, CLIP_STOPPED, 5},
      {CLIP_ONCE, 0, 1, CLIP_ONCE, 5},       {CLIP_ONCE, 1, 1, CLIP_STOPPED, 0},
      {CLIP_LOOP, 0, 1, CLIP_ONCE, 5},       {CLIP_LOOP, 1, 1, CLIP_STOPPED, 0},
  };
  AddClip(a, MakeClip(3, 10, Flat));
  for (const Row& r : rows) {
    a.ClipTable[0].state = r.state;
    a.ClipTable[0].position = 5;
    EXPECT_EQ(a.StopClip(3, r.now), r.found) << int(r.state) << "/" << r.now;
    EXPECT_EQ(a.ClipTable[0].state, r.after) << int(r.state) << "/" << r.now;
    EXPECT_FLOAT_EQ(a.ClipTable[0].position, r.position);
  }
}

TEST(ClipIds, TrainAndLayoutRangesDoNotOverlap) {
  EXPECT_TRUE(IsTrainClip(TrainClipId(1, TRAIN_CLIP_IDLE)));
  EXPECT_TRUE(IsTrainClip(TrainClipId(80, TRAIN_CLIP_TRACK)));
  EXPECT_FALSE(IsTrainClip(TEST_CLIP_ID));
  EXPECT_FALSE(IsTrainClip(254));
  for (int n = 1; n <= 128; ++n) {
    EXPECT_FALSE(IsTrainClip(CrossingBellClipId(n)));
    EXPECT_FALSE(IsTrainClip(EventHornClipId(n)));
    EXPECT_NE(CrossingBellClipId(n), TEST_CLIP_ID);
  }
  EXPECT_LT(EventHornClipId(255), CrossingBellClipId(1));
}

TEST(AudioErrors, OpenErrorReasons) {
  struct Row {
    MMRESULT code;
    const char* text;
  } rows[] = {{4, "Ressource still allocated"}, {2, "Bad device Id"},     {6, "No driver available"},
              {7, "Not enough memory"},         {32, "Bad format"},       {35, "Synchronization error"},
              {1, ""},                          {11, ""}};
  for (const Row& r : rows) EXPECT_STREQ(AudioOpenErrorReason(r.code), r.text) << r.code;
}

}  // namespace
