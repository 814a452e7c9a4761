/*
 * Runs three modal dialogs: the run parameters, the About box and a one-line text entry. The
 * parameters dialog is driven by tables: one lists the number fields with their ranges and
 * accessors, one pairs boxes with settings, and one gives the keys to save. Opening fills the
 * controls from the settings. OK first checks the numbers, and only when they all pass does it
 * store the settings, switch the sound, write both configuration files and compare the driver
 * choice. The sound state at opening and the caller's text buffer are kept at file scope, so these
 * dialogs rely on one instance at a time.
 */
#include "ui/parameters_dialog.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "audio/sound_events.h"
#include "display/cell_draw.h"
#include "engine/cell_clicks.h"
#include "engine/driver_binding.h"
#include "model/config.h"
#include "resources/ids.h"
#include "ui/messages.h"
#include "ui/startup.h"

namespace {

constexpr const char* BlockDllName = "kblk_32n.dll";
constexpr const char* LocoNetDllName = "kolvulni.dll";
constexpr int HelpTopicParameters = 560;

// What a refused value puts back into its field.
enum BadValue { KeepCurrent, ZeroOrHigh };

// The limits are inclusive and in the unit the field shows; get and set convert to the stored
// unit, so a sync timeout shown as 5 is stored as 5000. The scale factor is the exception: its get
// returns the key, while its set expects the value already scaled.
struct NumberField {
  int edit;
  int nameField;
  UINT nameId;
  LONG low, high;
  BadValue bad;
  int (*get)();        // as shown
  void (*set)(int v);  // from the field
};

// The scale factor's setting is the key x 0.625 while MPH is on: the field
// shows and takes the key, so OK does not shrink it.
int ScaleFactorKey() {
  LONG s = Parameters.SpeedScaleFactor;
  if (!Parameters.Mph) return s;
  // The scaling truncates, so two keys can share one setting: 1000 and 1001 both give 625. The
  // setting alone cannot tell them apart, so the key is looked up in the working file first.
  int key = GetPrivateProfileIntA("PARAMETERS", "SPEEDSCALEFACTOR", -1, WorkIniPath);
  // A key from the file counts only when it is in the field's range and still yields the present
  // setting; otherwise the key is computed below.
  if (key >= 100 && key <= 5000 && key * 5 / 8 == s) return key;
  // Rounds up to the smallest key that scales back to s. For 626 this gives 5012 / 5 = 1002, and
  // 1002 x 5 / 8 is 626 again; rounding down would give 1001 and lose one.
  return (s * 8 + 4) / 5;
}

// In the order the checks run.
const NumberField NumberFields[] = {
    {PAR_LCROSSDETECT, PAR_NAME_LCROSSDETECT, IDS_PAR_LCROSSDETECT, 6, 64, KeepCurrent,
     [] { return int(Parameters.LCrossDetect); }, [](int v) { Parameters.LCrossDetect = v; }},
    {PAR_LCROSSLEAVE, PAR_NAME_LCROSSLEAVE, IDS_PAR_LCROSSLEAVE, 1, 16, KeepCurrent,
     [] { return int(Parameters.LCrossLeave); }, [](int v) { Parameters.LCrossLeave = v; }},
    {PAR_SECTFREEDIST, PAR_NAME_SECTFREEDIST, IDS_PAR_SECTFREEDIST, 1, 16, KeepCurrent,
     [] { return int(Parameters.SectFreeDist); }, [](int v) { Parameters.SectFreeDist = v; }},
    {PAR_SPSMOOTH, PAR_NAME_SPSMOOTH, IDS_PAR_SPSMOOTH, 1, 20, KeepCurrent,
     [] { return int(Parameters.SpSmooth); }, [](int v) { Parameters.SpSmooth = BYTE(v); }},
    {PAR_FORSEENDIST, PAR_NAME_FORSEENDIST, IDS_PAR_FORSEENDIST, 16, 64, KeepCurrent,
     [] { return int(Parameters.ForseenDist); }, [](int v) { Parameters.ForseenDist = v; }},
    {PAR_SCALEFACTOR, PAR_NAME_SCALEFACTOR, IDS_PAR_SCALEFACTOR, 100, 5000, KeepCurrent, ScaleFactorKey,
     [](int v) { Parameters.SpeedScaleFactor = v; }},
    {PAR_OPSIGCTRLDIST, PAR_NAME_OPSIGCTRLDIST, IDS_PAR_OPSIGCTRLDIST, 6, 64, KeepCurrent,
     [] { return int(Parameters.OpSigCtrlDist); }, [](int v) { Parameters.OpSigCtrlDist = v; }},
    {PAR_SLOPEINCIDENCE, PAR_NAME_SLOPEINCIDENCE, IDS_PAR_SLOPEINCIDENCE, 1, 10, KeepCurrent,
     [] { return int(Parameters.SlopeIncidence); }, [](int v) { Parameters.SlopeIncidence = v; }},
    {PAR_SYNCTIMEOUT, PAR_NAME_SYNCTIMEOUT, IDS_PAR_SYNCTIMEOUT, 1, 60, KeepCurrent,
     [] { return int(Parameters.SyncTimeout / 1000); }, [](int v) { Parameters.SyncTimeout = v * 1000; }},
    {PAR_DYNSYNCHRO, PAR_NAME_DYNSYNCHRO, IDS_PAR_DYNSYNCHRO, 0, 5, ZeroOrHigh,
     [] { return int(Parameters.DynSynchro); }, [](int v) { Parameters.DynSynchro = v; }},
    {PAR_TUNNELAUDIO, PAR_NAME_TUNNELAUDIO, IDS_PAR_TUNNELAUDIO, 0, 100, ZeroOrHigh,
     [] { return int(Parameters.TunnelAudio); }, [](int v) { Parameters.TunnelAudio = BYTE(v); }},
};

// The setting pointers lead straight into Parameters, so storing through them takes effect at
// once. The sound switch has none because changing it may have to open or close the output, which
// SwitchSound does.
struct CheckField {
  int box;
  LONG* setting;  // null: the sound switch
};
const CheckField CheckFields[] = {
    {PAR_SLIDEPOTS, &Parameters.SlidePots},     {PAR_ENHANCEDTRAF, &Parameters.EnhancedTraf},
    {PAR_MPH, &Parameters.Mph},                 {PAR_SHADETUNNELS, &Parameters.ShadeTunnels},
    {PAR_HINT, &Parameters.Hint},               {PAR_COLDSTART, &Parameters.ColdStart},
    {PAR_SETOPSIGGREEN, &Parameters.SetOpSigGreen}, {PAR_BACK_EMF, &Parameters.BackEmf},
    {PAR_MANSYNCHRO, &Parameters.ManSynchro},   {PAR_AUDIO, nullptr},
};

// The keys written on OK, in their order.
struct WrittenKey {
  const char* key;
  // Null stands for the scale key that AcceptParameters keeps aside, since with MPH on the setting
  // holds only 5/8 of it.
  int (*value)();
};
const WrittenKey WrittenKeys[] = {
    {"SLOPEINCIDENCE", [] { return int(Parameters.SlopeIncidence); }},
    {"SPSMOOTH", [] { return int(Parameters.SpSmooth); }},
    {"FORSEENDIST", [] { return int(Parameters.ForseenDist); }},
    {"SYNCTIMEOUT", [] { return int(Parameters.SyncTimeout / 1000); }},
    {"DYNSYNCHRO", [] { return int(Parameters.DynSynchro); }},
    {"TUNNELAUDIO", [] { return int(Parameters.TunnelAudio); }},
    {"HINT", [] { return int(Parameters.Hint); }},
    {"COLDSTART", [] { return int(Parameters.ColdStart); }},
    {"BACK_EMF", [] { return int(Parameters.BackEmf); }},
    {"MANSYNCHRO", [] { return int(Parameters.ManSynchro); }},
    {"SLIDEPOTS", [] { return int(Parameters.SlidePots); }},
    {"SHADETUNNELS", [] { return int(Parameters.ShadeTunnels); }},
    {"AUDIO", [] { return int(TrainSoundsActive != 0); }},  // the box, even when no output opened
    {"ENHANCEDTRAF", [] { return int(Parameters.EnhancedTraf); }},
    {"LCROSSDETECT", [] { return int(Parameters.LCrossDetect); }},
    {"LCROSSLEAVE", [] { return int(Parameters.LCrossLeave); }},
    {"SPEEDSCALEFACTOR", nullptr},  // the key, as the dialog showed it
    {"SECTFREEDIST", [] { return int(Parameters.SectFreeDist); }},
    {"OPSIGCTRLDIST", [] { return int(Parameters.OpSigCtrlDist); }},
    {"MPH", [] { return int(Parameters.Mph); }},
    {"SETOPSIGGREEN", [] { return int(Parameters.SetOpSigGreen); }},
};

// Taken when the dialog is filled; SwitchSound compares the box with it to see whether the output
// has to be opened or closed.
BOOL AudioAtOpening = FALSE;

// size counts the terminating zero. A string that cannot be loaded comes back empty, so callers
// can format the result without a check.
void LoadText(UINT id, char* text, int size) {
  if (LoadStringA(ResourceInstance, id, text, size) <= 0) *text = 0;
}

void FillParameters(HWND dlg) {
  char text[128];
  for (const NumberField& f : NumberFields) {
    LoadText(f.nameId, text, sizeof text);
    SetDlgItemTextA(dlg, f.nameField, text);
    SetDlgItemInt(dlg, f.edit, UINT(f.get()), TRUE);
  }
  for (const CheckField& c : CheckFields)
    CheckDlgButton(dlg, c.box, (c.setting ? *c.setting : AudioEnabled) ? BST_CHECKED : BST_UNCHECKED);
  HWND list = GetDlgItem(dlg, PAR_DLL_LIST);
  const struct {
    const char* file;
    UINT what;
  } drivers[] = {{BlockDllName, IDS_DLL_BLOCKS}, {LocoNetDllName, IDS_DLL_UHLENBROCK}};
  // The adding order carries meaning: AcceptParameters and AskOutPermute take entry 0 as the block
  // driver and entry 1 as the LocoNet driver.
  for (const auto& d : drivers) {
    char what[128], entry[300];
    LoadText(d.what, what, sizeof what);
    snprintf(entry, sizeof entry, "%s (%s)", d.file, what);
    SendMessageA(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(entry));
  }
  // The comparison is exact, and a name other than the LocoNet one selects entry 0.
  SendMessageA(list, CB_SETCURSEL, strcmp(CtrlDllName, LocoNetDllName) == 0 ? 1 : 0, 0);
  AudioAtOpening = AudioEnabled;
}

// A whole decimal number, optionally signed, with nothing after it.
bool ReadNumber(HWND dlg, int id, long* value) {
  char text[64];
  GetDlgItemTextA(dlg, id, text, sizeof text);
  char* end = nullptr;
  long v = strtol(text, &end, 10);
  // An empty field leaves end at the start, and "12a" leaves it on the "a"; both are refused.
  // Leading blanks pass because strtol skips them. A number too large for a long comes back as the
  // largest long, which the caller's range check then refuses.
  if (end == text || *end) return false;
  *value = v;
  return true;
}

// Checks the eleven fields; the first refused one gets its box and its
// repaired text, and false comes back.
bool CheckNumbers(HWND dlg, long values[]) {
  // values needs one entry per row of NumberFields and is filled in table order, which is how
  // AcceptParameters pairs them again.
  int i = 0;
  for (const NumberField& f : NumberFields) {
    long v = 0;
    bool number = ReadNumber(dlg, f.edit, &v);
    if (!number || v < f.low || v > f.high) {
      char parameter[64], name[128], range[64], text[400];
      LoadText(IDS_PARAMETER, parameter, sizeof parameter);
      LoadText(f.nameId, name, sizeof name);
      LoadText(IDS_OUT_OF_RANGE, range, sizeof range);
      snprintf(text, sizeof text, "%s \"%s\" %s (%d-%d)", parameter, name, range, int(f.low), int(f.high));
      MsgBoxSorryText(0, text);
      // A KeepCurrent field gets its present setting back. The other kind gets its upper limit for
      // a number out of range on either side, and 0 for text that is no number: with a range of 0
      // to 5, both 9 and -1 become 5, and "abc" becomes 0.
      int repaired = f.bad == KeepCurrent ? f.get() : (number ? int(f.high) : 0);
      SetDlgItemInt(dlg, f.edit, UINT(repaired), TRUE);
      return false;
    }
    values[i++] = v;
  }
  return true;
}

// The working file has to receive the same values as the main one, because ScaleFactorKey reads
// its key back from there.
void WriteBothFiles(const char* section, const char* key, const char* value) {
  WritePrivateProfileStringA(section, key, value, MainIniPath);
  WritePrivateProfileStringA(section, key, value, WorkIniPath);
}

// TrainSoundsActive records what the box says, AudioEnabled whether sound is really on. They
// differ when the box is ticked but the output fails to open.
void SwitchSound(BOOL on) {
  TrainSoundsActive = on;
  // With the box as it was at opening, the output is left alone, neither opened a second time nor
  // closed.
  if (on == AudioAtOpening) {
    AudioEnabled = on;
    return;
  }
  if (on) {
    // Sound counts as on only when the output opened.
    AudioEnabled = ParametersAudioOn && ParametersAudioOn() == 1;
  } else {
    // The audio hooks may be unset. Without this one the flag is simply cleared; without the
    // opening one, sound stays off.
    if (ParametersAudioOff) ParametersAudioOff();
    AudioEnabled = FALSE;
  }
}

void AcceptParameters(HWND dlg) {
  long values[sizeof NumberFields / sizeof NumberFields[0]];
  // The numbers are checked before anything is stored, so a refused field leaves the settings and
  // files untouched and the dialog open.
  if (!CheckNumbers(dlg, values)) return;
  // The switches go first because the new MPH switch decides how the scale factor is stored
  // further down.
  for (const CheckField& c : CheckFields)
    if (c.setting) *c.setting = IsDlgButtonChecked(dlg, c.box) == BST_CHECKED;
  int scaleKey = 0;
  for (size_t i = 0; i < sizeof NumberFields / sizeof NumberFields[0]; i++) {
    const NumberField& f = NumberFields[i];
    int v = int(values[i]);
    // With MPH on, a typed 1000 is stored as 625, while scaleKey keeps 1000 for the files.
    if (f.edit == PAR_SCALEFACTOR) {
      scaleKey = v;
      if (Parameters.Mph) v = v * 5 / 8;
    }
    f.set(v);
  }
  // Keeps the action distance below the foreseen distance: if 16 is entered while ActionDist is
  // 20, it drops to 15. This value is not among the keys written here.
  if (Parameters.ActionDist >= Parameters.ForseenDist) Parameters.ActionDist = Parameters.ForseenDist - 1;
  SwitchSound(IsDlgButtonChecked(dlg, PAR_AUDIO) == BST_CHECKED);
  // Runs after the setters and SwitchSound, because the values are read back from the live
  // settings and not from the controls.
  for (const WrittenKey& k : WrittenKeys) {
    char text[16];
    snprintf(text, sizeof text, "%d", k.value ? k.value() : scaleKey);
    WriteBothFiles("PARAMETERS", k.key, text);
  }
  // An empty selection gives -1 and so counts as the block driver.
  LRESULT choice = SendDlgItemMessageA(dlg, PAR_DLL_LIST, CB_GETCURSEL, 0, 0);
  const char* chosen = choice == 1 ? LocoNetDllName : BlockDllName;
  // Only a changed choice is handed on, by name; the message tells the user about the restart.
  if (strcmp(chosen, CtrlDllName) != 0) {
    SetCtrlComName(chosen);
    char caption[128], text[256];
    LoadText(IDS_CAP_RESTART, caption, sizeof caption);
    LoadText(IDS_NEW_DLL_AT_RESTART, text, sizeof text);
    MessageBoxA(dlg, text, caption, MB_OK | MB_ICONINFORMATION);
  }
  if (MainWindow) {
    InvalidateRect(MainWindow, nullptr, FALSE);
    FullRedrawPending = TRUE;
    PostMessageA(MainWindow, WM_PAINT, 0, 0);
  }
  EndDialog(dlg, 1);
}

// The hidden option: a right click on the driver group with the LocoNet
// driver chosen asks whether red and green outputs are swapped.
void AskOutPermute(HWND dlg, LPARAM lParam) {
  if (SendDlgItemMessageA(dlg, PAR_DLL_LIST, CB_GETCURSEL, 0, 0) != 1) return;
  // The coordinates are signed 16-bit values, so they pass through short to keep negative ones.
  // They are then turned into screen coordinates to match the rectangle GetWindowRect returns.
  POINT at = {short(LOWORD(lParam)), short(HIWORD(lParam))};
  ClientToScreen(dlg, &at);
  RECT group;
  if (!GetWindowRect(GetDlgItem(dlg, PAR_DLL_GROUP), &group) || !PtInRect(&group, at)) return;
  int answer = MessageBoxA(dlg, "Do you want permute Red/Green ?", "Personal", MB_YESNO | MB_ICONQUESTION);
  // Stored as soon as the question is answered, so cancelling the dialog afterwards does not undo
  // it. Anything but Yes stores "no".
  WriteRegString("OutPermute", answer == IDYES ? "yes" : "no");
}

}  // namespace

INT_PTR CALLBACK ParametersDlgProc(HWND dlg, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_INITDIALOG:
      FillParameters(dlg);
      return TRUE;
    case WM_RBUTTONDOWN:
      AskOutPermute(dlg, lParam);
      return TRUE;
    case WM_COMMAND:
      switch (LOWORD(wParam)) {
        case IDOK:
          // OK goes through the validate command, so sending that command to the dialog has the
          // same effect as pressing the button.
          SendMessageA(dlg, WM_COMMAND, CMD_DLG_VALIDATE, 0);
          return TRUE;
        case CMD_DLG_VALIDATE:
          AcceptParameters(dlg);
          return TRUE;
        case IDCANCEL:
          PlaceLabelRequest = FALSE;
          HideLabelRequest = FALSE;
          // Cancel ends with the same result as an accepted OK, so the caller cannot tell the two
          // apart by it.
          EndDialog(dlg, 1);
          return TRUE;
        case PAR_HELP:
          ShowHelpContext(HelpTopicParameters);
          return TRUE;
      }
      break;
  }
  return FALSE;
}

void AboutDriverLine(char* line, int size) {
  char with[64];
  // The module is tested first, so the hardware flag is not asked for when no driver library is
  // loaded.
  if (!CtrlDllModule || DriverHardwareFlag(DriverInfo) == 0) {
    LoadText(IDS_SIMULATION_ONLY, line, size);
    return;
  }
  LoadText(IDS_WITH, with, sizeof with);
  const char* kind = "";
  // Kind codes other than these three add nothing after the library's name; 16, for instance,
  // appends "  (BLOCKS)".
  switch (DriverKindCode(DriverInfo)) {
    case 1: kind = "  (MARKLIN)"; break;
    case 2: kind = "  (TRIX)"; break;
    case 16: kind = "  (BLOCKS)"; break;
    default: break;
  }
  snprintf(line, size_t(size), "%s%s%s", with, CtrlDllName, kind);
}

INT_PTR CALLBACK AboutDlgProc(HWND dlg, UINT msg, WPARAM wParam, LPARAM) {
  switch (msg) {
    case WM_INITDIALOG: {
      char line[600];
      AboutDriverLine(line, sizeof line);
      SetDlgItemTextA(dlg, ABOUT_DRIVER_LINE, line);
      return TRUE;
    }
    case WM_COMMAND:
      if (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL) {
        EndDialog(dlg, 1);
        return TRUE;
      }
      break;
  }
  return FALSE;
}

namespace {
// Points at the caller's buffer from the dialog's start. It is not owned here, and the buffer must
// outlive the dialog.
char* EnterStringBuffer = nullptr;
}

INT_PTR CALLBACK EnterStringDlgProc(HWND dlg, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_INITDIALOG: {
      EnterStringBuffer = reinterpret_cast<char*>(lParam);
      const char* text = EnterStringBuffer;
      const char* feed = strchr(text, '\n');
      // "Name\nabc" gives the title "Name" and the initial text "abc". Without a line feed the
      // whole buffer is the title and the field starts empty.
      size_t titleLength = feed ? size_t(feed - text) : strlen(text);
      char title[64];
      // A longer title is cut to 63 characters to leave room for the terminating zero.
      if (titleLength > sizeof title - 1) titleLength = sizeof title - 1;
      memcpy(title, text, titleLength);
      title[titleLength] = 0;
      SetWindowTextA(dlg, title);
      // One less than the buffer size, so the longest entry still fits with its terminating zero.
      SendDlgItemMessageA(dlg, ENTER_STRING_TEXT, EM_LIMITTEXT, EnterStringSize - 1, 0);
      SetDlgItemTextA(dlg, ENTER_STRING_TEXT, feed ? feed + 1 : "");
      return TRUE;
    }
    case WM_COMMAND:
      if (LOWORD(wParam) == IDOK) {
        // Overwrites the title and initial text in the buffer; until OK is pressed the buffer is
        // only read.
        GetDlgItemTextA(dlg, ENTER_STRING_TEXT, EnterStringBuffer, EnterStringSize);
        EndDialog(dlg, 1);
      }
      return TRUE;  // nothing else closes it
  }
  return FALSE;
}

void EnterString(char* buffer) {
  HRSRC found = FindResourceA(ResourceInstance, "ENTERSTRING", RT_DIALOG);
  HGLOBAL loaded = found ? LoadResource(ResourceInstance, found) : nullptr;
  const void* tpl = loaded ? LockResource(loaded) : nullptr;
  // A failure in finding, loading or locking the template ends up here as null.
  if (!tpl) {
    MsgBoxResource(IDS_CANNOT_LOAD_DIALOG);
    return;
  }
  // The call returns only when the dialog has closed, so the buffer may be a local variable of the
  // caller.
  DialogBoxIndirectParamA(ResourceInstance, static_cast<LPCDLGTEMPLATEA>(tpl), MainWindow, EnterStringDlgProc,
                          reinterpret_cast<LPARAM>(buffer));
  FreeResource(loaded);
}
