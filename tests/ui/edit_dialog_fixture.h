// The cell edit dialogs run on a drawn grid over a main window, answered by
// script: what they found, what they left, and whether the last button
// pressed ended them.
#pragma once
#include <windows.h>

#include <functional>
#include <string>
#include <vector>

#include "model/cell_edit.h"
#include "model/layout_fixture.h"

class EditDialogTest : public LayoutFixture {
 protected:
  void SetUp() override;
  void TearDown() override;

  // A labelled device cell with its address and control mode.
  static void Device(int x, int y, BYTE type, BYTE label, BYTE state = 1);
  // The buffer as a click on that cell fills it.
  static void FillFrom(int x, int y);

  struct Outcome {
    CellEditRecord opened;  // the buffer just after the opening
    CellEditRecord after;   // ... and when the script had done
    bool leftOpen;          // the script's last button did not end the dialog (Cancel then did)
  };
  // Runs the opener for the cell with the script given the dialog.
  static Outcome Run(void (*opener)(HWND, int, int), int x, int y, std::function<void(HWND)> script);

  // No box recorded; one that no answer is queued for gets its default
  // button rather than waiting for input.
  static void ResetBoxes();
  // The texts of the boxes shown, "Sorry: " before those of a "Sorry" box.
  static std::vector<std::string> Boxes();
};

std::string DialogField(HWND dlg, int id);
bool SameBuffer(const CellEditRecord& a, const CellEditRecord& b);
