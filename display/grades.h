// Grades: runs of track with a gradient of 0 to 20 percent, kept in the cells'
// grade bytes, drawn by dragging along the track, shown with slope marks and a
// percent label, read by the engine when a train's head enters a cell.
#pragma once
#include <windows.h>

#include "display/itinerary_record.h"

// The grade byte.
constexpr BYTE GRADE_PERCENT = 0x1F;
constexpr BYTE GRADE_DIVERGING = 0x20;  // the grade runs through this turnout on its diverging route
constexpr BYTE GRADE_LAST = 0x40;
constexpr BYTE GRADE_FIRST = 0x80;
constexpr int GRADE_MAX_PERCENT = 20;

// One cell of a drawn grade: the itinerary recorder's step (its cell, entry and
// exit sides, element type, and on a turnout 1 straight or 2 diverging).
using GradeStep = RecordedStep;
inline GradeStep MakeGradeStep(int x, int y, int entrySide, int exitSide) {
  GradeStep s{};
  s.x = static_cast<signed char>(x);
  s.y = static_cast<signed char>(y);
  s.entrySide = BYTE(entrySide);
  s.exitSide = BYTE(exitSide);
  return s;
}
constexpr int GRADE_PATH_SIZE = RECORDED_STEPS;
struct GradePath {
  int count;
  GradeStep steps[GRADE_PATH_SIZE];
};

// The grade byte of a side of a cell; 255 outside the grid.
int GetCellGrade(int x, int y, int side);
void SetCellGrade(int x, int y, int side, BYTE grade);
// A non-zero byte keeps the diverging bit there is; the cell is marked changed.
void SetCellGradeKeep(int x, int y, int side, BYTE grade);

void CreateGrade(HWND mainWindow);
// The user drags along the track; TRUE with the path, FALSE when cancelled.
BOOL SelectGradeCells(HWND mainWindow, GradePath* path);
// TRUE when the cell of entry `index` joins the path (its sides are then set).
BOOL MarkGradePath(HWND window, int index, BOOL highlight, GradePath* path);
// Writes a picked path as a grade of `percent` (0..20) and closes the grades
// next to it; the cells changed are marked in gradeMark.
void WriteGrade(const GradePath* path, int percent);
void DrawGradeCell(HWND window, int x, int y, int entry, int exit, BOOL highlight);
void RedrawGradeCells(HWND window);
void EraseAllGrades();
// Checks every grade (an incomplete one is removed) and, while grades are shown, draws them.
void ShowAllGrades();
void DrawGradeLabel(const GradeStep* path, int count, int percent);
// The slope mark slot of a way through a cell, -1 for none.
int GradeMarkSlot(int entry, int exit);

// The display's and the engine's calls to the grades.
void ConnectGrades();
