// Device states and the label lists: the one way the running program sets a
// signal, turnout or independent device, with its hardware order, its panel
// and its redraw; the lists by label; the refresh of the whole layout.
#pragma once
#include <windows.h>

constexpr int LABEL_LIST_SIZE = 255;  // 254 used
constexpr int MAX_DEVICE_LABEL = 254;
constexpr WORD MAX_DEVICE_ADDRESS = 254;  // 255 and 65535 are "no address"

// controlFlags
constexpr BYTE CONTROL_MODE_MASK = 0x03;
constexpr BYTE CONTROL_MANUAL_MARK = 0x04;

// The notices' colours (red in the low byte).
constexpr COLORREF NOTICE_RED = 0x0000FF;
constexpr COLORREF NOTICE_MAGENTA = 0xFF00FF;

// A bypass relay is a steady output: "@" is the mode every driver switches.
constexpr BYTE BYPASS_RELAY_MODE = '@';

// The command of the accessory panels, posted by SetDevState.
// CMD_PANEL_SET_STATE (resources/ids_engine.h) goes to the accessory panels.

struct DeviceLabelEntry {
  BYTE x;
  BYTE y;
  BYTE label;   // 1..254
  BYTE placed;  // 1 when the cell's label position is set
};

extern DeviceLabelEntry* SignalLabelList;
extern DeviceLabelEntry* SwitchLabelList;
extern DeviceLabelEntry* IndepDevLabelList;
extern int SignalLabelCount;
extern int SwitchLabelCount;
extern int IndepDevLabelCount;

BOOL AllocDeviceLabelLists();  // the three label lists, in the order above
void ResetDeviceLabelState();  // the three lists empty
void FreeDeviceLabelLists();

// Results of SetDevState.
constexpr int DEV_REFUSED = 0;
constexpr int DEV_DONE = 1;
constexpr int DEV_NOT_A_DEVICE = 2;
constexpr int DEV_TRAIN_ON_SWITCH = 3;

int SetDevState(int label, int state, int x, int y);
void SetCellState(int x, int y, int state);
int SetBypassRelay(int state, int x, int y);
void ToggleDevice(int x, int y);
void BuildDevLists();
void ClearDevLists();
void AutoLabelDevices();
int HasUnlabelledDevices();
void ClearSwitchFlags();
int RefreshLayout(BOOL locoFlag, BOOL deviceFlag, BOOL crossingFlag);
void TriggerDetector(int label);
void TriggerFeedback(int block);

// The one-shot repeat of the last device redraw: killed (waiting for a
// running one) before the layers are freed.
void KillDeviceRedrawTimer();

struct LayoutCell;
struct PackedDib;
// The element bitmap of the cell's type, state and orientation; null when none.
PackedDib* ElementImageOf(const LayoutCell& c);
// The main cell of a two-cell element's continuation cell; other cells stay.
void MainCellOf(int& x, int& y);
// Whether the engine may order the device at that address from the hardware.
bool DeviceAddressValid(WORD address);
// The driver's device order, sent only while trains run on an open connection.
void SendDeviceOrder(WORD address, int state, int kind, BYTE letter);
