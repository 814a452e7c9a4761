// Power-supply polarity: a direction for every section, spread across the
// joints, written into the cells as two side nibbles and drawn as arrows.
#pragma once
#include <windows.h>

constexpr BYTE POLARITY_NONE = 0x77;
constexpr int POLARITY_NO_SIDE = 7;

enum PolarityArrow { ARROW_NONE = -1, ARROW_STR, ARROW_CRV1, ARROW_CRV2, ARROW_DIAG1, ARROW_DIAG2 };

struct PolarityArrows {
  signed char arrow1, turns1;
  signed char arrow2, turns2;
  signed char secondSide;  // -1 none
};
struct PolarityArrows GetPolarityArrow(int type, int orientation, int entrySide);

void SetPolarity();
void ShowPolarity();
void ComputeCellPolarity();
int ApplySectPolarity(int section, BOOL draw);
void FlipPolarityAt(LPARAM point);
void SwapSectionEnds(int section);
int CellHasSide(int x, int y, int side);
// Puts ComputeCellPolarity behind the section builder's hook.
void InstallPolarityHook();
