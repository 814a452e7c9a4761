#include "ui/train_sounds_dialog.h"

#include "ui/train_dialogs.h"

INT_PTR CALLBACK TrainSoundsDlgProc(HWND dlg, UINT msg, WPARAM wParam, LPARAM) {
  if (msg == WM_INITDIALOG) return TRUE;
  if (msg == WM_COMMAND && (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL)) EndDialog(dlg, 1);
  return FALSE;
}

void TrainSounds(HWND owner, int train) { RunLanguageDialog("TRAINSOUNDS", owner, TrainSoundsDlgProc, train); }
