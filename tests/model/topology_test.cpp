#include "model/topology.h"

#include "model/catalogue.h"
#include "model/layout_fixture.h"

#include <gtest/gtest.h>

namespace {

using Topology = LayoutFixture;

TEST_F(Topology, NextCellCheckedStaysInsideTheUsedGridAndNeedsEnterableTrack) {
  DrawLayout({"- - - - "}, 3, 1);  // the fourth straight lies beyond the used extent
  WalkRecord r;
  EXPECT_TRUE(NextCellChecked({1, 0, 1}, r));
  EXPECT_EQ(r.x, 2);
  EXPECT_EQ(r.side, 3);
  EXPECT_FALSE(NextCellChecked({2, 0, 1}, r));
  EXPECT_FALSE(NextCellChecked({0, 0, 3}, r));
  EXPECT_FALSE(NextCellChecked({1, 0, 0}, r));  // nothing above
  EXPECT_FALSE(NextCellChecked({1, 0, 4}, r));

  // A turnout is entered by its points whatever its state; a device cell never.
  // A turnout is entered by any of its three track sides whatever its state; a device cell never.
  DrawLayout({"r T0- I0", "| | "});
  for (BYTE state = 0; state < 4; ++state) {
    GridCell(1, 0).state = state;
    EXPECT_TRUE(NextCellChecked({2, 0, 3}, r)) << "points, state " << int(state);
    EXPECT_TRUE(NextCellChecked({0, 0, 1}, r)) << "straight heel, state " << int(state);
    EXPECT_FALSE(NextCellChecked({1, 1, 0}, r)) << "no track at the bottom, state " << int(state);
  }
  EXPECT_FALSE(NextCellChecked({2, 0, 1}, r));
  // Entering by a side without track fails: a vertical straight from the left.
  DrawLayout({"- | "});
  EXPECT_FALSE(NextCellChecked({0, 0, 1}, r));
}

TEST_F(Topology, FollowRailCorrectsAnOutOfRangeState) {
  DrawLayout({"- - - ", "S0- - "});
  GridCell(0, 1).state = 2;
  WalkRecord s;
  ASSERT_TRUE(FollowRail({0, 1, 3}, s));
  EXPECT_EQ(GridCell(0, 1).state, 2) << "a red signal keeps its state";
  GridCell(0, 1).state = 7;
  ASSERT_TRUE(FollowRail({0, 1, 3}, s));
  EXPECT_EQ(GridCell(0, 1).state, 0);
  PutCell(2, 1, ET_INDEP_DEVICE, 0, 2);
  EXPECT_FALSE(FollowRail({2, 1, 3}, s));
  EXPECT_EQ(GridCell(2, 1).state, 2) << "a device without track keeps its state";
  GridCell(1, 0).state = 2;
  WalkRecord r;
  EXPECT_FALSE(FollowRailThrough({0, 0, 1}, r)) << "read with its state 2, a straight has no way through";
  ASSERT_TRUE(FollowRail({1, 0, 3}, r));
  EXPECT_EQ(GridCell(1, 0).state, 0);
  EXPECT_EQ(r.x, 2);
  EXPECT_EQ(r.side, 3);
  ASSERT_TRUE(FollowRailThrough({0, 0, 1}, r));
  EXPECT_EQ(r.x, 1);
  EXPECT_EQ(r.side, 1);
}

TEST_F(Topology, StepPathRunsToTheEndOfAStretch) {
  struct Case {
    const char* name;
    std::initializer_list<const char*> rows;
    int x, y, side;
    StepRecord want;
  };
  const Case cases[] = {
      {"to the last cell before a turnout", {"- - - T0- "}, 0, 0, 3, {2, 0, 3, 1}},
      {"onto an end of track", {"- - ] "}, 0, 0, 3, {2, 0, 3, 255}},
      {"around a curve", {"- 7 ", ". | ", ". ] "}, 0, 0, 3, {1, 1, 0, 2}},
      {"onto a signal entered by its side A", {"- - S2- "}, 0, 0, 3, {2, 0, 3, 1}},
      {"stops before a signal entered by its side B", {"- - S0- "}, 0, 0, 3, {1, 0, 3, 1}},
      {"a signal started by its side A stays", {"- S0- "}, 1, 0, 1, {1, 0, 1, 3}},
      {"a loop ends back at its start", {"r 7 ", "L J "}, 0, 0, 1, {0, 0, 1, 2}},
      {"stops before empty", {"- - . "}, 0, 0, 3, {1, 0, 3, 1}},
  };
  for (const Case& c : cases) {
    ResetLayoutTables();
    DrawLayout(c.rows);
    StepRecord r{};
    ASSERT_TRUE(StepPath(c.x, c.y, c.side, r)) << c.name;
    EXPECT_EQ(r.x, c.want.x) << c.name;
    EXPECT_EQ(r.y, c.want.y) << c.name;
    EXPECT_EQ(r.side, c.want.side) << c.name;
    EXPECT_EQ(r.exitSide, c.want.exitSide) << c.name;
  }
}

TEST_F(Topology, StepPathOnARingOfMoreThanAThousandCells) {
  DrawSerpentine(14, true);
  int cells = 0;
  WalkRecord at{2, 0, 3};
  do {
    WalkRecord r;
    ASSERT_TRUE(FollowRail(at, r)) << at.x << "," << at.y;
    at = r;
  } while (++cells < 5000 && !(at.x == 2 && at.y == 0));
  ASSERT_GT(cells, 1000);
  StepRecord r{};
  EXPECT_FALSE(StepPath(2, 0, 3, r)) << "the walk gives up after 1000 cells";
  DrawSerpentine(2, true);
  EXPECT_TRUE(StepPath(2, 0, 3, r));
  EXPECT_EQ(r.x, 2);
  EXPECT_EQ(r.y, 0);
}

TEST_F(Topology, AdjustCellForDirLeavesTheBufferWhereTheTrackRanOff) {
  for (BYTE type : {ET_STRAIGHT, ET_CURVE, ET_CURVE_SECOND})
    for (BYTE o = 0; o < 4; ++o)
      for (int side = 0; side < 4; ++side) {
        BYTE exit = TrackConnectionTable[type][0][o][side];
        if (exit == NO_EXIT)
          continue;
        DrawLayout({"- "});
        PutCell(0, 0, type, o, 2);
        ASSERT_EQ(AdjustCellForDir(0, 0, side), 1);
        const LayoutCell& c = GridCell(0, 0);
        EXPECT_EQ(c.elementKind, EK_END);
        EXPECT_EQ(c.state, 0);
        EXPECT_EQ(GetElemKind(c.elementType), EK_END);
        EXPECT_EQ(TrackConnectionTable[c.elementType][0][c.orientation][side], exit)
            << int(type) << " o" << int(o) << " side " << side;
        EXPECT_EQ(GetEntrySide(0, 0), exit) << int(type) << " o" << int(o) << " side " << side;
      }
  DrawLayout({"- "});
  ASSERT_EQ(AdjustCellForDir(0, 0, 3), 1);
  EXPECT_EQ(GridCell(0, 0).elementType, ET_END);
  EXPECT_EQ(GridCell(0, 0).orientation, 0);
  DrawLayout({"B0"});
  EXPECT_EQ(AdjustCellForDir(0, 0, 3), 0);
  EXPECT_EQ(GridCell(0, 0).elementType, ET_BRIDGE);
  EXPECT_EQ(GridCell(0, 0).elementKind, EK_END);
  DrawLayout({"K0"});
  EXPECT_EQ(AdjustCellForDir(0, 0, 3), 0);
  EXPECT_EQ(GridCell(0, 0).elementKind, EK_DETECTOR);
}

TEST_F(Topology, TwoTrackCellsAnswerBySlot) {
  struct Case { BYTE type, o; const char* slotBySide; };  // A or B for sides 0..3
  const Case cases[] = {{5, 0, "BABA"}, {5, 2, "BABA"}, {5, 1, "ABAB"}, {5, 3, "ABAB"},
                        {14, 0, "AABB"}, {14, 2, "AABB"}, {14, 1, "BAAB"}, {14, 3, "BAAB"},
                        {4, 0, "AAAA"}, {2, 1, "AAAA"}};
  DrawLayout({"- "});
  for (const Case& c : cases) {
    PutCell(0, 0, c.type, c.o);
    GridCell(0, 0).sectionId = 11;
    GridCell(0, 0).sectionId2 = 22;
    for (int side = 0; side < 4; ++side) {
      bool b = c.slotBySide[side] == 'B';
      EXPECT_EQ(GetCellSect(0, 0, side), b ? 22 : 11) << int(c.type) << " o" << int(c.o) << " side " << side;
      SetCellDirByte(0, 0, side, BYTE(side + 1));
      EXPECT_EQ(GetCellDirByte(0, 0, side), side + 1);
      EXPECT_EQ(b ? GridCell(0, 0).trainB : GridCell(0, 0).trainA, side + 1);
    }
  }
  EXPECT_EQ(GetCellSect(1, 0, 1), -1);
  EXPECT_EQ(GetCellDirByte(-1, 0, 1), -1);
  EXPECT_EQ(GetCellDirByte(80, 0, 1), -1);
  SetCellDirByte(-1, 0, 1, 5);  // ignored, no write outside the grid
}

// The shape tables agree with the connection table.
TEST_F(Topology, ShapeTablesAgreeWithTheConnections) {
  DrawLayout({"- "});
  for (int t = 0; t < 49; ++t) {
    bool turnout = t == 7 || t == 8 || t == 9;
    for (BYTE o = 0; o < 4; ++o) {
      PutCell(0, 0, BYTE(t), o);
      int a = GetOrientedSideA(t, o), b = GetOrientedSideB(t, o);
      if (a >= 0) {
        EXPECT_EQ(TrackConnectionTable[t][0][o][a], b) << t;
        EXPECT_EQ(TrackConnectionTable[t][0][o][b], a) << t;
        EXPECT_EQ(GetEntrySide(0, 0), b) << "one-way elements start at side B, type " << t;
      }
      for (int e = 0; e < 4; ++e) {
        BYTE x = TrackConnectionTable[t][0][o][e];
        if (x == NO_EXIT || turnout || t == 4 || t == 5 || t == 14)
          continue;
        int pair = DirPairCode(e, x);
        int code = GetExitCode(0, 0, e);
        bool straight = (code & 0xFF) == 2;
        if (!straight && (code & 0xFF) != 6)
          continue;
        EXPECT_EQ((pair & 0xFF) == 0, straight) << t << " o" << int(o) << " e" << e;
        if (!straight && (code & 0xFF) == 6) {
          EXPECT_EQ(pair >> 8, code >> 8) << "curve orientation, type " << t << " o" << int(o);
        }
        if (straight) {
          EXPECT_EQ((code >> 8) & 1, (e & 1) ? 0 : 1) << "left-right straights have an even orientation";
        }
      }
      for (int d = 0; d < 4; ++d) {
        int r = GetExitDir(0, 0, d);
        if (r >= 254 || turnout)
          continue;
        bool isExit = false;
        for (int e = 0; e < 4; ++e)
          isExit |= TrackConnectionTable[t][0][o][e] == r;
        EXPECT_TRUE(isExit) << "type " << t << " o" << int(o) << " direction " << d;
      }
    }
  }
  EXPECT_EQ(DirPairCode(1, 1), 255);
  EXPECT_EQ(DirPairCode(0, 4), 255);
  PutCell(0, 0, ET_TURNOUT, 3, 2);
  EXPECT_EQ(GetExitCode(0, 0, 2), 0x302);
  EXPECT_EQ(GetExitCode(0, 0, 0), 0x306);
  PutCell(0, 0, ET_CROSSING_SHARED, 0);
  EXPECT_EQ(GetExitCode(0, 0, 0), 0x102);
  EXPECT_EQ(GetExitCode(0, 0, 3), 0x002);
  PutCell(0, 0, ET_END, 0);
  EXPECT_EQ(GetExitDir(0, 0, -1), 3) << "an end's default side is its open side";
}

TEST_F(Topology, MapSwitchSidePairsTheSidesNoRouteJoins) {
  DrawLayout({"- "});
  PutCell(0, 0, ET_TURNOUT, 0);
  EXPECT_EQ(MapSwitchSide(0, 0, 0, 9), 3);
  EXPECT_EQ(MapSwitchSide(0, 0, 3, 9), 0);
  EXPECT_EQ(MapSwitchSide(0, 0, 1, 9), -1);
  // The heels of a turnout never lead to each other.
  for (BYTE t : {ET_TURNOUT, ET_TURNOUT_MIRRORED})
    for (BYTE o = 0; o < 4; ++o) {
      PutCell(0, 0, t, o);
      for (int s = 0; s < 4; ++s) {
        int m = MapSwitchSide(0, 0, s, 0);
        if (m < 0)
          continue;
        for (int st = 0; st < 3; ++st)
          EXPECT_NE(TrackConnectionTable[t][st][o][s], m) << int(t) << " o" << int(o) << " s" << s;
      }
    }
  PutCell(0, 0, ET_DOUBLE_SLIP, 1);
  EXPECT_EQ(MapSwitchSide(0, 0, 0, 2), 1);
  EXPECT_EQ(MapSwitchSide(0, 0, 0, 1), -1);
  PutCell(0, 0, ET_STRAIGHT, 0);
  EXPECT_EQ(MapSwitchSide(0, 0, 0, 1), -1);
}

TEST_F(Topology, NeighboursAndPathLists) {
  EXPECT_EQ(NeighbourCell(79, 5, 0), -1);
  EXPECT_EQ(NeighbourCellBack(0, 5, 0), -1);
  EXPECT_EQ(NeighbourCell(3, 5, 1), (6 << 16) | 3);
  EXPECT_EQ(NeighbourCell(3, 5, 4), -1);
  DrawLayout({"- "});
  GridCell(3, 5).orientation = 2;
  EXPECT_EQ(NeighbourByOrient(3, 5), (5 << 16) | 2);
  GridCell(3, 5).secondaryCell = 1;
  EXPECT_EQ(NeighbourByOrient(3, 5), (5 << 16) | 4);

  PathList* list = AllocPathList();
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(FindInPathList(list, -1, -1), -1);
  PopPathList(list);
  EXPECT_EQ(list->count, 0);
  EXPECT_EQ(AppendPathList(list, 4, 5), 0);
  EXPECT_EQ(AppendPathList(list, 6, 7), 1);
  EXPECT_EQ(FindInPathList(list, 6, 7), 1);
  PopPathList(list);
  EXPECT_EQ(FindInPathList(list, 6, 7), -1);
  for (int i = 1; i < PATH_LIST_SIZE; ++i)
    AppendPathList(list, i, 0);
  EXPECT_EQ(AppendPathList(list, 0, 0), -1) << "a full list refuses";
  EXPECT_EQ(list->count, PATH_LIST_SIZE);
  EXPECT_EQ(FindInPathList(nullptr, 0, 0), -1);
  ClearPathList(nullptr);
  FreePathList(list);
}

TEST_F(Topology, SectionAndCarQueries) {
  EXPECT_EQ(GetSectRec(0), nullptr);
  EXPECT_EQ(GetSectRec(-3), nullptr);
  EXPECT_EQ(GetSectRec(1025), nullptr);
  EXPECT_EQ(GetSectRec(1024), &SectionTable[1023]);
  SectionCount = 3;
  SectionTable[2].label = 9;
  EXPECT_EQ(FindSectByNo(9), 3);
  EXPECT_EQ(FindSectByNo(8), 0);

  DrawLayout({"- - "});
  GridCell(1, 0).sectionId = 2;
  TrainTable[4].headCar = 7;
  CarList[7] = CarRecord{};
  CarList[7].x = 1;
  CarList[7].y = 0;
  CarList[7].entrySide = 3;
  EXPECT_EQ(GetTrainSect(4), 2);
  TrainTable[4].headCar = -1;
  EXPECT_EQ(GetTrainSect(4), -1);
  EXPECT_EQ(GetTrainSect(81), -1);

  ResetCarIndex();
  EXPECT_EQ(NextCarIndex(), 0);
  EXPECT_EQ(NextCarIndex(), 1);
  for (int i = 2; i < CAR_LIST_USED; ++i)
    NextCarIndex();
  EXPECT_EQ(NextCarIndex(), -1);
  ResetCarIndex();
  EXPECT_EQ(NextCarIndex(), 0);
}

}  // namespace
