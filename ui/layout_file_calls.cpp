// Window positions and modes in the layout file, and the file code's calls upward.
#include "ui/layout_file_calls.h"

#include "display/itineraries.h"
#include "display/itinerary_file.h"
#include "engine/detector_file.h"
#include "engine/devices.h"
#include "engine/driver_binding.h"
#include "engine/reservation.h"
#include "engine/train_commands.h"
#include "engine/train_laying.h"
#include "engine/train_sprites.h"
#include "display/itinerary_view.h"
#include "model/layout_reader.h"
#include "model/layout_stream.h"
#include "model/running_state.h"
#include "ui/commands.h"
#include "ui/messages.h"
#include "ui/panels.h"
#include "ui/power_switch.h"
#include "ui/startup.h"
#include "ui/throttles.h"

#include <initializer_list>

namespace {

void W8(int v, HANDLE f) { StreamWriteByte(v, f); }
// The cast keeps the low 16 bits, so a negative coordinate is stored in two's complement and comes
// back through the SHORT casts of the readers.
void W16(int v, HANDLE f) { StreamWriteU16(WORD(v), f); }
int R8(HANDLE f) { return StreamReadU8(f); }
int R16(HANDLE f) { return StreamReadU16(f); }

void WriteOpos(HANDLE f) {
  W16(PowerSwitchX, f);
  W16(PowerSwitchY, f);
}

// Out-of-range positions are moved inside: a stored (-5, 0) becomes (0, 1), and the view is then
// grown to at least 56 by 87 so the switch can be reached by scrolling.
int ReadOpos(HANDLE f) {
  SHORT x = SHORT(R16(f)), y = SHORT(R16(f));
  PowerSwitchX = x < 0 ? 0 : x;
  PowerSwitchY = y < 1 ? 1 : y;
  GrowViewExtent(PowerSwitchX + 56, PowerSwitchY + 86);
  return 0;
}

// A table of saved window positions, entry n at n - 1.
struct PositionTable {
  // A function and not a pointer, because these constants are set up before the tables need exist;
  // the pointer is fetched at each use and may be null.
  WindowPosition* (*table)();
  int entries;
  // Room added right of and below a window's corner when the view extent is grown for it.
  int growX, growY;
};

WindowPosition* Throttles() { return ThrottlePosTable; }
WindowPosition* Panels() { return PanelPosTable; }
const PositionTable ThrottleTable = {Throttles, MAX_TRAINS, 93, 103};
const PositionTable PanelTable = {Panels, MAX_PANELS, 119, 71};

// The position (0, 0) marks an empty entry, whatever its open flag says.
bool Used(const WindowPosition& p) { return p.x != 0 || p.y != 0; }

int UsedCount(const PositionTable& t) {
  WindowPosition* p = t.table();
  int count = 0;
  for (int i = 0; p && i < t.entries; i++) count += Used(p[i]);
  return count;
}

// Writes a count byte, then number, x, y and open flag for each used entry. With entries 1 and 3
// used, the count is 2 and the numbers are 1 and 3. The count must match the entries that follow,
// so both passes rely on the same Used test.
void WritePositions(const PositionTable& t, HANDLE f) {
  W8(UsedCount(t), f);
  WindowPosition* p = t.table();
  for (int i = 0; p && i < t.entries; i++) {
    if (!Used(p[i])) continue;
    W8(i + 1, f);
    W16(p[i].x, f);
    W16(p[i].y, f);
    W8(p[i].open & 0xFF, f);
  }
}

// Entries are stored as they are read, so those before an incoherent one remain in the table after
// the error return.
int ReadPositions(const PositionTable& t, HANDLE f) {
  int count = R8(f);
  if (StreamError) return 0;  // no count byte: no positions
  if (count > t.entries) return LOAD_INCOHERENT;
  WindowPosition* p = t.table();
  for (int i = 0; i < count; i++) {
    int n = R8(f);
    SHORT x = SHORT(R16(f)), y = SHORT(R16(f));
    int open = R8(f);
    // Checked after the whole entry is read and before n is used as a subscript; a stream that
    // ends inside an entry is incoherent too.
    if (StreamError || n < 1 || n > t.entries) return LOAD_INCOHERENT;
    // Keeps a loaded entry at x 0 from looking empty to Used, so the next save still writes it.
    if (y == 0) y = 1;
    // Without a table the entry's bytes are still consumed, which leaves the stream at the right
    // place for what follows.
    if (p) p[n - 1] = WindowPosition{WORD(open), x, y};
    GrowViewExtent(x + t.growX, y + t.growY);
  }
  return 0;
}

BOOL AnyThrottle() { return UsedCount(ThrottleTable) > 0; }
BOOL AnyPanel() { return UsedCount(PanelTable) > 0; }
void WritePpos(HANDLE f) { WritePositions(ThrottleTable, f); }
void WriteDpos(HANDLE f) { WritePositions(PanelTable, f); }
int ReadPpos(HANDLE f) { return ReadPositions(ThrottleTable, f); }
int ReadDpos(HANDLE f) { return ReadPositions(PanelTable, f); }

// The selected train and its marker share one byte, the sign telling whether the marker shows:
// train 5 with the marker hidden is -5, stored as 0xFB. A clipboard background is stored as 0,
// since this chunk holds only its number and not the picture.
void WriteFlag(HANDLE f) {
  WORD background = BackgroundId == BG_CLIPBOARD ? 0 : BackgroundId;
  int selected = TrainMarkerShown ? SelectedTrain : -int(SelectedTrain);
  const int bytes[FILE_FLAG_BYTES] = {DesignMode, DeviceEditMode, ManualMode, AutoMode, GridShown, PolaritySet,
                                      ReservedFlagA, ControlPanelsShown, ConnectionActive, 0, SymbolPanelShown,
                                      ReservedFlagB, background & 0xFF, background >> 8, selected & 0xFF};
  for (int b : bytes) W8(b, f);
}

// The byte order must match WriteFlag. Byte 9 is written as 0 and not used here.
int ReadFlag(HANDLE f) {
  BYTE b[FILE_FLAG_BYTES];
  for (BYTE& v : b) v = BYTE(R8(f));
  DesignMode = b[0];
  DeviceEditMode = b[1];
  ManualMode = b[2];
  AutoMode = b[3];
  GridShown = b[4];
  // Not part of the chunk, so loading a layout turns it off.
  GradesShown = FALSE;
  // Before LAYOUT_V16 byte 5 is ignored and the polarity counts as not set.
  PolaritySet = LayoutReadVersion >= LAYOUT_V16 ? b[5] : 0;
  ReservedFlagA = b[6];
  ControlPanelsShown = b[7];
  // Kept apart from ConnectionActive: reading a layout opens no connection, it only tells that
  // there was one at the save.
  ConnectionAtSave = b[8];
  SymbolPanelShown = b[10];
  ReservedFlagB = b[11];
  BackgroundId = PreviousBackgroundId = WORD(b[12] | b[13] << 8);
  // Read as signed to undo WriteFlag: 0xFB gives -5, so the marker is off and train 5 selected. A
  // number above MAX_TRAINS becomes 0, no train.
  int selected = (signed char)b[14];
  TrainMarkerShown = selected >= 1;
  if (selected < 1) selected = -selected;
  SelectedTrain = BYTE(selected > MAX_TRAINS ? 0 : selected);
  return 0;
}

BOOL Connected() { return ConnectionActive; }
void PrepareFileCommand() { ConnectionAtSave = ConnectionActive; }
// Does nothing while the current driver supplies no GoStop entry.
void GoStop() {
  if (DriverEntryPoints.GoStop) DriverEntryPoints.GoStop(0, 0, 0);
}
void ClearRunningModes() { ManualMode = AutoMode = FALSE; }
void ShowMessage(const char* text) { MsgBoxPrintf("%s", text); }
int LoadText(UINT id, char* buffer, int size) { return LoadStringA(ResourceInstance, id, buffer, size); }

}  // namespace

LayoutChunkCodec PowerSwitchChunkCodec() { return {nullptr, WriteOpos, ReadOpos}; }
LayoutChunkCodec ThrottleChunkCodec() { return {AnyThrottle, WritePpos, ReadPpos}; }
LayoutChunkCodec PanelChunkCodec() { return {AnyPanel, WriteDpos, ReadDpos}; }
LayoutChunkCodec ModeChunkCodec() { return {nullptr, WriteFlag, ReadFlag}; }

// Both hook tables are filled in place. The codecs pair each chunk's writer with its reader, so a
// change of format has to be made in both functions of a pair.
void InstallLayoutFileCalls() {
  LayoutFileCalls& h = LayoutFileHooks;
  h.itineraries = ItineraryChunkCodec();
  h.powerSwitch = PowerSwitchChunkCodec();
  h.throttles = ThrottleChunkCodec();
  h.panels = PanelChunkCodec();
  h.modes = ModeChunkCodec();
  h.detectors = DetectorChunkCodec();
  // The count is cleared after the release and not before, so the release still sees the
  // itineraries that exist.
  h.ReleaseAllItineraries = [] {
    ReleaseAllItineraries();
    ItineraryCount = 0;
  };
  h.BuildDevLists = BuildDevLists;
  h.SwitchDriverForLayout = SwitchDriverForLayout;
  h.PrepareFileCommand = PrepareFileCommand;
  h.Connected = Connected;
  h.GoStop = GoStop;
  h.Wait = WaitPumping;
  h.ClearRunningModes = ClearRunningModes;
  h.PowerOff = PowerOff;
  // The trains are drawn last so that they end up on top of whatever the hiding redrew.
  h.HideShownItinerary = [] {
    if (!ItineraryShown) return;
    HideShownItinerary(MainWindow);
    DrawAllTrains();
  };
  h.CloseConnection = CallStopCtx;
  h.MsgBoxYesNo = MsgBoxYesNo;
  h.MsgBoxWarning = MsgBoxWarning;
  h.ShowMessage = ShowMessage;
  h.ShowSavingNotice = ShowPopHint;
  h.LoadText = LoadText;
  RunningStateCalls& r = RunningStateHooks;
  r.ReverseCarList = ReverseCarList;
  r.CellStepCount = CellStepCount;
  r.ItineraryStepCount = ItineraryStepCount;
  r.ClearTrainSections = ClearTrainSections;
}
