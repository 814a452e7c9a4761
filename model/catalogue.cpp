#include "model/catalogue.h"

#include <cstring>

HPALETTE ProgramPalette = nullptr;
BOOL PaletteDisplay = FALSE;

namespace {

constexpr BYTE N_ = NO_EXIT;
typedef BYTE Pattern[SIDES];

constexpr Pattern P_H = {N_, 3, N_, 1};
constexpr Pattern P_V = {2, N_, 0, N_};
constexpr Pattern P_TR = {1, 0, N_, N_};
constexpr Pattern P_BL = {N_, N_, 3, 2};
constexpr Pattern P_X = {2, 3, 0, 1};
constexpr Pattern P_TRBL = {1, 0, 3, 2};
constexpr Pattern P_T7_STRAIGHT = {1, 3, N_, 1};
constexpr Pattern P_T7_TURNED = {1, 0, N_, 1};
constexpr Pattern P_T8_STRAIGHT = {N_, 3, 1, 1};
constexpr Pattern P_T8_TURNED = {N_, 2, 1, 1};

void SetPattern(BYTE type, BYTE state, const Pattern& p) {
  std::memcpy(TrackConnectionTable[type][state][0], p, SIDES);
}

// One pattern for state 0 only, or for states 0, 1 and 2.
void Element(BYTE type, const Pattern& p, bool allStates) {
  SetPattern(type, 0, p);
  if (allStates) {
    SetPattern(type, 1, p);
    SetPattern(type, 2, p);
  }
}

}  // namespace

void LoadTrackConnections() {
  std::memset(TrackConnectionTable, NO_EXIT, sizeof(TrackConnectionRow) * ELEMENT_TYPES);

  // Track elements.
  Element(ET_EMPTY, {N_, N_, N_, N_}, false);
  Element(ET_END, P_H, false);
  Element(ET_STRAIGHT, P_H, false);
  Element(ET_CROSSING, P_X, true);
  Element(ET_CROSSING_SHARED, P_X, false);
  Element(ET_CURVE, P_TR, false);
  SetPattern(ET_TURNOUT, 0, P_T7_STRAIGHT);
  SetPattern(ET_TURNOUT, 1, P_T7_STRAIGHT);
  SetPattern(ET_TURNOUT, 2, P_T7_TURNED);
  SetPattern(ET_TURNOUT_MIRRORED, 0, P_T8_STRAIGHT);
  SetPattern(ET_TURNOUT_MIRRORED, 1, P_T8_STRAIGHT);
  SetPattern(ET_TURNOUT_MIRRORED, 2, P_T8_TURNED);
  SetPattern(ET_DOUBLE_SLIP, 0, P_X);
  SetPattern(ET_DOUBLE_SLIP, 1, P_X);
  SetPattern(ET_DOUBLE_SLIP, 2, P_TRBL);
  Element(ET_DETECTOR, P_H, false);
  Element(ET_LEVEL_CROSSING, P_H, true);
  Element(ET_LEVEL_CROSSING_DOUBLE, P_H, true);
  Element(ET_LEVEL_CROSSING_MIDDLE, P_H, true);
  Element(ET_DOUBLE_CURVE, P_TRBL, false);
  Element(ET_END_CURVE, P_TR, false);
  Element(ET_END_CURVE_OTHER, P_TR, false);
  Element(ET_INDEP_DEVICE, {N_, N_, N_, N_}, true);
  Element(ET_BRIDGE, P_H, false);
  Element(ET_BRIDGE_CURVE, P_TR, false);
  Element(ET_SEPARATOR, P_H, false);
  Element(ET_TUNNEL, P_V, false);
  Element(ET_CURVE_SECOND, P_TR, false);
  Element(ET_SEPARATOR_CURVE, P_TR, false);
  Element(ET_SEPARATOR_CURVE_OTHER, P_TR, false);
  Element(ET_DETECTOR_CURVE, P_TR, false);
  Element(ET_DETECTOR_CURVE_OTHER, P_TR, false);
  Element(ET_HORN, P_H, false);
  Element(ET_HORN_CURVE, P_BL, false);
  Element(ET_HORN_EXTERNAL, {N_, N_, N_, N_}, false);

  // Signals: every one has states 0, 1 and 2.
  Element(ET_SIGNAL, P_H, true);
  for (BYTE t = 18; t <= 20; ++t)
    Element(t, P_H, true);
  Element(21, P_BL, true);
  Element(22, P_TR, true);
  Element(23, P_BL, true);
  Element(24, P_TR, true);
  for (BYTE t = 30; t <= 35; ++t)
    Element(t, P_H, true);
  for (BYTE t = 36; t <= 41; ++t)
    Element(t, P_TR, true);

  // Orientation o + 1: entry (e + 1) leads to exit (x + 1), x the exit for e at o.
  for (int t = 0; t < ELEMENT_TYPES; ++t)
    for (int s = 0; s < ELEMENT_STATES; ++s)
      for (int o = 1; o < ORIENTATIONS; ++o)
        for (int e = 0; e < SIDES; ++e) {
          BYTE x = TrackConnectionTable[t][s][o - 1][e];
          TrackConnectionTable[t][s][o][(e + 1) % SIDES] = x == NO_EXIT ? NO_EXIT : BYTE((x + 1) % SIDES);
        }
}
