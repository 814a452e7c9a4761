// Layouts drawn as text for tests. Every cell is two characters: a symbol and a
// qualifier. Pictured symbols take a state digit as qualifier (or a space):
//   '-' straight left-right   '|' straight top-bottom
//   'L' curve top-right       'r' curve right-bottom   '7' curve bottom-left   'J' curve left-top
//   ']' end, buffer right     'v' end, buffer bottom   '[' end, buffer left    '^' end, buffer top
//   '.' or ' ' empty
// Lettered symbols take their orientation digit (space = 0) as qualifier:
//   T turnout (7)  M mirrored turnout (8)  D double slip (9)  S signal (3)  P separator (27)
//   X double curve (14)  + crossing (4)  # shared crossing (5)  K detector (10)  C level crossing (11)
//   I independent device (17)  B bridge (25)  N tunnel mouth (28)  H horn (46)  E external horn (48)
// The used extent is the drawing's size unless given.
#pragma once
#include "model/tables.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>

struct LayoutFixture : ::testing::Test {
  void SetUp() override;
  void TearDown() override;
};

void DrawLayout(std::initializer_list<const char*> rows, int width = -1, int height = -1);
// Draws over the present layout as an edit does: drawn cells keep their section
// numbers, '.' empties a cell, the used extent stays.
void RedrawLayout(std::initializer_list<const char*> rows);
void PutCell(int x, int y, BYTE type, BYTE orientation, BYTE state = 0);
// A track winding over `rows` rows (an even number) of the full width: a ring closed
// down the first column, or open with a buffer stop at each end. Sets the used extent.
void DrawSerpentine(int rows, bool ring);
// The drawing of the used grid in the same notation (states shown for pictured symbols only).
std::string DrawnLayout();
