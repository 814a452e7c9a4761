/*
 * Fills the connection, entry-side and bitmap tables from two literal element lists. LoadFamily
 * takes each entry through FillConnections, which copies the exits of orientation 0, rotates them
 * and derives TrackEntrySides, and then, if asked, through FillBitmaps. Several table slots may
 * point at one bitmap, so FreeElementBitmaps gathers the distinct pointers before it releases
 * them. The two family loaders neither free nor clear; LoadElementCatalogue does both before it
 * calls them.
 */
#include "model/catalogue.h"

#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <vector>

CatalogueBitmapHooks CatalogueBitmaps = {};
BYTE TrackEntrySides[ELEMENT_TYPES][ORIENTATIONS];

namespace {

constexpr BYTE N_ = NO_EXIT;
typedef BYTE Pattern[SIDES];

// The index is the entry side and the value the exit side: P_H leads 1 to 3 and 3 to 1, while
// sides 0 and 2 are closed.
constexpr Pattern P_H = {N_, 3, N_, 1};
constexpr Pattern P_V = {2, N_, 0, N_};
constexpr Pattern P_TR = {1, 0, N_, N_};
constexpr Pattern P_BL = {N_, N_, 3, 2};
constexpr Pattern P_X = {2, 3, 0, 1};
constexpr Pattern P_TRBL = {1, 0, 3, 2};
constexpr Pattern P_N = {N_, N_, N_, N_};
// Exits need not be mutual within one state: here 0 leads to 1, but 1 leads to 3. The way from 1
// back to 0 exists only in P_T7_TURNED.
constexpr Pattern P_T7_STRAIGHT = {1, 3, N_, 1};
constexpr Pattern P_T7_TURNED = {1, 0, N_, 1};
constexpr Pattern P_T8_STRAIGHT = {N_, 3, 1, 1};
constexpr Pattern P_T8_TURNED = {N_, 2, 1, 1};

// How the bitmaps of orientations 1 to 3 come from orientation 0.
enum class Turn {
  Same,       // one bitmap for all four
  Turned,     // each orientation the previous one turned a quarter
  Symmetric,  // orientation 2 is orientation 0, orientation 3 is orientation 1
  SlipRule,   // symmetric in state 0, turned in states 1 and 2
};

struct ElementEntry {
  // Index into the first dimension of all three tables, so it must stay below ELEMENT_TYPES.
  BYTE type;
  std::string bitmap[3];        // per state; empty = none
  const Pattern* pattern[3];    // per state; null = no way through in that state
  Turn turn;
  std::string state1Orient2;    // a bitmap of its own for state 1 at orientation 2
};

// Entries that give a single bitmap and pattern leave those of states 1 and 2 empty and null, and
// both fill steps then skip these states.
std::vector<ElementEntry> TrackElementList() {
  return {
      {0, {"MRKNULLBMP"}, {&P_N}, Turn::Same, {}},
      {1, {"MRKENDBMP"}, {&P_H}, Turn::Turned, {}},
      {2, {"MRKSTRBMP"}, {&P_H}, Turn::Symmetric, {}},
      {4, {"MRKCROSBMP"}, {&P_X, &P_X, &P_X}, Turn::Symmetric, {}},
      {5, {"MRKCROSPBMP"}, {&P_X}, Turn::Symmetric, {}},
      {6, {"MRKCRVBMP"}, {&P_TR}, Turn::Turned, {}},
      {7, {"MRKSWIBMP", "MRKSWIGBMP", "MRKSWIRBMP"}, {&P_T7_STRAIGHT, &P_T7_STRAIGHT, &P_T7_TURNED}, Turn::Turned,
       "MRKSWIGRBMP"},
      {8, {"MRKSWMBMP", "MRKSWMGBMP", "MRKSWMRBMP"}, {&P_T8_STRAIGHT, &P_T8_STRAIGHT, &P_T8_TURNED}, Turn::Turned,
       "MRKSWMGRBMP"},
      {9, {"MRKDSWIBMP", "MRKDSWIGBMP", "MRKDSWIRBMP"}, {&P_X, &P_X, &P_TRBL}, Turn::SlipRule, {}},
      {10, {"MRKDETBMP"}, {&P_H}, Turn::Turned, {}},
      {11, {"MRKLCOPBMP", "MRKLCOPBMP", "MRKLCCLBMP"}, {&P_H, &P_H, &P_H}, Turn::Symmetric, {}},
      {12, {"MRKLCDOPBMP", "MRKLCDOPBMP", "MRKLCDCLBMP"}, {&P_H, &P_H, &P_H}, Turn::Turned, {}},
      {13, {"MRKLCCBMP", "MRKLCCBMP", "MRKLCCBMP"}, {&P_H, &P_H, &P_H}, Turn::Symmetric, {}},
      {14, {"MRKDCRVBMP"}, {&P_TRBL}, Turn::Turned, {}},
      {15, {"MRKCEND1BMP"}, {&P_TR}, Turn::Turned, {}},
      {16, {"MRKCEND2BMP"}, {&P_TR}, Turn::Turned, {}},
      {17, {"MRKINDEVBMP", "MRKINDEVGBMP", "MRKINDEVRBMP"}, {&P_N, &P_N, &P_N}, Turn::Turned, {}},
      {25, {"MRBRISTRBMP"}, {&P_H}, Turn::Symmetric, {}},
      {26, {"MRBRICRVBMP"}, {&P_TR}, Turn::Turned, {}},
      {27, {"MRSEPARBMP"}, {&P_H}, Turn::Turned, {}},
      {28, {"MRTUNNELBMP"}, {&P_V}, Turn::Turned, {}},
      {29, {"MOKCRVBMP"}, {&P_TR}, Turn::Turned, {}},
      {42, {"MRSEPARDBMP"}, {&P_TR}, Turn::Turned, {}},
      {43, {"MRSEPARCBMP"}, {&P_TR}, Turn::Turned, {}},
      {44, {"MRKDETDBMP"}, {&P_TR}, Turn::Turned, {}},
      {45, {"MRKDETCBMP"}, {&P_TR}, Turn::Turned, {}},
      {46, {"MRKHORNBMP"}, {&P_H}, Turn::Turned, {}},
      {47, {"MRKHORNDBMP"}, {&P_BL}, Turn::Turned, {}},
      {48, {"MRKHORNEXTBMP"}, {&P_N}, Turn::Turned, {}},
  };
}

// A signal: its stem names the bitmaps of states 0, 1 and 2 (stem "BMP", stem "GBMP", stem "RBMP").
ElementEntry Signal(BYTE type, const std::string& stem, const Pattern& p) {
  // The entry keeps the address of p, so p must be a constant that outlives the list, not a
  // temporary. All three states share it: a signal's state does not change the way through.
  return {type, {stem + "BMP", stem + "GBMP", stem + "RBMP"}, {&p, &p, &p}, Turn::Turned, {}};
}

std::vector<ElementEntry> SignalElementList() {
  std::vector<ElementEntry> list = {
      Signal(3, "MN0SIG", P_H),  Signal(18, "ML0SIG", P_H), Signal(19, "MN1SIG", P_H),
      Signal(20, "ML1SIG", P_H), Signal(21, "MN2SIG", P_BL), Signal(22, "ML2SIG", P_TR),
      Signal(23, "MN3SIG", P_BL), Signal(24, "ML3SIG", P_TR)};
  // Types 30 to 35 get the straight pattern and 36 to 41 the curved one; i = 2 gives type 32 with
  // stem MF2SIG and type 38 with stem MF2CSIG.
  for (int i = 0; i < 6; ++i) {
    list.push_back(Signal(BYTE(30 + i), "MF" + std::to_string(i) + "SIG", P_H));
    list.push_back(Signal(BYTE(36 + i), "MF" + std::to_string(i) + "CSIG", P_TR));
  }
  return list;
}

// Bit e of an orientation's entry: some state leads in by side e and another
// (or the same) leads back out by it.
void IndexEntrySides(BYTE type) {
  const TrackConnectionRow& row = TrackConnectionTable[type];
  for (int o = 0; o < ORIENTATIONS; ++o) {
    BYTE sides = 0;
    for (int e = 0; e < SIDES; ++e)
      for (int s = 0; s < 3; ++s) {
        BYTE x = row[s][o][e];
        if (x == NO_EXIT)
          continue;
        // The way back is sought in every state, not just in s. For type 7 at orientation 0, side
        // 0 leads to 1 in state 0 and only state 2 leads 1 back to 0; with sides 1 and 3 the
        // result is binary 1011.
        for (int s2 = 0; s2 < 3; ++s2)
          if (row[s2][o][x] == e)
            sides |= BYTE(1 << e);
      }
    TrackEntrySides[type][o] = sides;
  }
}

void ClearConnections() {
  // Filled with NO_EXIT and not zero, because 0 is a real side. A byte fill works as each entry is
  // one byte.
  std::memset(TrackConnectionTable, NO_EXIT, sizeof(TrackConnectionRow) * ELEMENT_TYPES);
  std::memset(TrackEntrySides, 0, sizeof TrackEntrySides);
}

void FillConnections(const ElementEntry& e) {
  for (int s = 0; s < 3; ++s) {
    // The row is left as it was, so it reads as closed only if ClearConnections ran before.
    if (!e.pattern[s])
      continue;
    std::memcpy(TrackConnectionTable[e.type][s][0], *e.pattern[s], SIDES);
    // Orientation o + 1: entry (e + 1) leads to exit (x + 1), x the exit for e at o.
    for (int o = 1; o < ORIENTATIONS; ++o)
      for (int side = 0; side < SIDES; ++side) {
        // Each orientation is built from the one before, so o must rise. P_TR pairs sides 0 and 1;
        // one turn pairs 1 and 2, and three turns pair 3 and 0 through the modulo.
        BYTE x = TrackConnectionTable[e.type][s][o - 1][side];
        TrackConnectionTable[e.type][s][o][(side + 1) % SIDES] = x == NO_EXIT ? NO_EXIT : BYTE((x + 1) % SIDES);
      }
  }
  // Must follow the loop over the states, since a way back may lie in a later state.
  IndexEntrySides(e.type);
}

// A null bitmap stays null through further turns, so one missing image leaves its derived
// orientations null too.
PackedDib* Turned(PackedDib* dib) {
  return dib && CatalogueBitmaps.turn ? CatalogueBitmaps.turn(dib) : nullptr;
}

PackedDib* Loaded(const std::string& name) {
  return CatalogueBitmaps.load ? CatalogueBitmaps.load(name.c_str()) : nullptr;
}

// The four orientations of one bitmap; states that name the same bitmap share them.
struct BitmapSet {
  std::string name;
  Turn turn;
  PackedDib* orient[4];
};

void FillBitmaps(const ElementEntry& e) {
  // Lives for one element only, so bitmaps are shared between its states but not between element
  // types.
  std::vector<BitmapSet> sets;
  for (int s = 0; s < 3; ++s) {
    const std::string& name = e.bitmap[s];
    if (name.empty())
      continue;
    // Settled per state before the lookup: a symmetric and a turned set of the same name differ at
    // orientation 2 and must not be mixed up.
    Turn turn = e.turn == Turn::SlipRule ? (s == 0 ? Turn::Symmetric : Turn::Turned) : e.turn;
    // Such a set is neither looked up nor stored for reuse, because name and turn alone would not
    // show its different image at orientation 2.
    bool own = s == 1 && !e.state1Orient2.empty();
    const BitmapSet* found = nullptr;
    for (const BitmapSet& b : sets)
      if (b.name == name && b.turn == turn && !own)
        found = &b;
    BitmapSet set{name, turn, {}};
    if (found) {
      // Copies the pointers, not the images: states 0 and 1 of type 11 name the same bitmap, so it
      // is loaded once and fills eight slots.
      set = *found;
    } else {
      PackedDib* base = Loaded(name);
      set.orient[0] = base;
      switch (turn) {
        case Turn::Same:
          set.orient[1] = set.orient[2] = set.orient[3] = base;
          break;
        case Turn::Symmetric:
          set.orient[1] = Turned(base);
          set.orient[2] = base;
          set.orient[3] = set.orient[1];
          break;
        default:
          set.orient[1] = Turned(base);
          if (own) {
            set.orient[2] = Loaded(e.state1Orient2);
          } else {
            set.orient[2] = Turned(set.orient[1]);
          }
          // Made from orientation 2, so with a bitmap of its own there, orientation 3 is that
          // bitmap turned.
          set.orient[3] = Turned(set.orient[2]);
          break;
      }
      if (!own)
        sets.push_back(set);
    }
    for (int o = 0; o < ORIENTATIONS; ++o)
      ElementBitmapTable[e.type][s][o] = set.orient[o];
  }
}

void LoadFamily(const std::vector<ElementEntry>& list, bool bitmaps) {
  for (const ElementEntry& e : list) {
    FillConnections(e);
    if (bitmaps)
      FillBitmaps(e);
  }
}

}  // namespace

void LoadTrackElements() { LoadFamily(TrackElementList(), true); }

void LoadSignalElements() { LoadFamily(SignalElementList(), true); }

void LoadElementCatalogue() {
  // Has to come first, because FillBitmaps overwrites the table's pointers without releasing them.
  FreeElementBitmaps();
  ClearConnections();
  LoadTrackElements();
  LoadSignalElements();
}

// Leaves ElementBitmapTable as it is, so bitmaps already loaded stay valid.
void LoadTrackConnections() {
  ClearConnections();
  LoadFamily(TrackElementList(), false);
  LoadFamily(SignalElementList(), false);
}

void FreeElementBitmaps() {
  if (!ElementBitmapTable)
    return;
  // The set removes duplicates, so a bitmap held by several slots is released once; the slots are
  // nulled before any release.
  std::set<PackedDib*> distinct;
  for (int t = 0; t < ELEMENT_TYPES; ++t)
    for (int s = 0; s < ELEMENT_STATES; ++s)
      for (int o = 0; o < ORIENTATIONS; ++o) {
        if (ElementBitmapTable[t][s][o])
          distinct.insert(ElementBitmapTable[t][s][o]);
        ElementBitmapTable[t][s][o] = nullptr;
      }
  for (PackedDib* dib : distinct)
    if (CatalogueBitmaps.release)
      CatalogueBitmaps.release(dib);
}

// Changes the two globals in place; a width of 5 becomes 16, and one above GRID_COLUMNS becomes
// GRID_COLUMNS.
void ClampGridExtent() {
  if (GridWidth < 16)
    GridWidth = 16;
  if (GridWidth > GRID_COLUMNS)
    GridWidth = GRID_COLUMNS;
  if (GridHeight < 11)
    GridHeight = 11;
  if (GridHeight > GRID_ROWS)
    GridHeight = GRID_ROWS;
}

