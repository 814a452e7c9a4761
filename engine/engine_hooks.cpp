#include "engine/engine_hooks.h"

namespace {

EngineHooks NoOps() {
  EngineHooks h;
  h.mainWindow = nullptr;
  h.LoadText = [](UINT id, char* buffer, int size) { return LoadStringA(GetModuleHandleA(nullptr), id, buffer, size); };
  h.EraseCellSymbol = [](int, int) {};
  h.DrawSymbol = [](HWND, PackedDib*, int, int) {};
  h.DrawCellElement = [](HWND, PackedDib*, int, int) {};
  h.RedrawDevice = [](HWND, PackedDib*, int, int) {};
  h.ShowCellArea = [](int, int) {};
  h.PolarityArrowImage = [](int, int) -> PackedDib* { return nullptr; };
  h.RedrawLayout = [](HWND) { return 1; };
  h.DrawTrain = [](int) {};
  h.SetCrossingBell = [](int, int) { return 0; };
  h.ShowPopMsg = [](const char*, COLORREF) {};
  h.ShowPopMsgLong = [](const char*) {};
  h.ShowPopHint = [](const char*) {};
  h.ShowPopAtCursor = [](const char*, COLORREF) {};
  h.HidePopMsg = [] {};
  h.MsgBoxYesNo = [](UINT) { return IDNO; };
  h.MsgBoxResource = [](UINT) {};
  h.WaitPumping = [](DWORD) {};
  h.PowerOff = [] {};
  h.PanelWindow = [](int) -> HWND { return nullptr; };
  h.KeepThrottleSpeed = [](int, LONG) {};
  h.TakeThrottleSpeed = [](int) -> LONG { return -1; };
  h.PostThrottleSpeed = [](int, int) {};
  h.SoundHorn = [](int, int) { return 0; };
  h.SoundBrake = [](int) { return 0; };
  h.TrainTrackSound = [](int) { return 0; };
  h.EnterTunnelSound = [](int) { return 0; };
  h.LeaveTunnelSound = [](int) { return 0; };
  h.StartTrackSwell = [](int) { return 0; };
  h.TriggerDetectorSound = [](int) { return 0; };
  h.UpdateTrainSounds = [] { return 0; };
  h.UpdateDetectorSounds = [] { return 0; };
  h.GetCellGrade = [](int, int, int) { return 0; };
  h.ShowItinerary = [](int) {};
  h.MsgBoxText = [](const char*, BOOL) {};
  h.DisplayBusy = []() -> BOOL { return FALSE; };
  h.LayersExist = []() -> BOOL { return FALSE; };
  h.ExpireNotices = [](DWORD) {};
  h.InvertCell = [](int, int, BOOL) {};
  h.InvertCellInMemory = [](int, int) {};
  h.MoveLabel = [](HWND, int, int, int, int) {};
  h.SetRedrawPending = [](BOOL) {};
  h.MsgBoxFatal = [](UINT) {};
  h.ShownItinerary = [] { return -1; };
  h.TrainOnShownIti = [](int) { return 0; };
  h.SetItiTurnouts = [] {};
  h.FindStepBySection = [](int, int) { return -1; };
  auto noDialog = [](HWND, int, int) {};
  h.SectionEdit = h.DetectEdit = h.SignEdit = h.IndepDevEdit = noDialog;
  h.SwitchEdit = h.LcsEdit = h.HornEdit = h.HornEditExt = noDialog;
  h.ShowHint = [](UINT) {};
  h.CloseHints = [] {};
  h.OpenThrottle = [](int) {};
  h.CloseThrottle = [](int, BOOL) {};
  h.TrainSetup = [](HWND, int) {};
  h.EndItineraryDisplay = [] {};
  return h;
}

template <typename T>
void Fill(T& slot, T given) {
  if (given) slot = given;
}

}  // namespace

EngineHooks Hooks = NoOps();

void SetEngineHooks(const EngineHooks& g) {
  EngineHooks h = NoOps();
  h.mainWindow = g.mainWindow;
  Fill(h.LoadText, g.LoadText);
  Fill(h.EraseCellSymbol, g.EraseCellSymbol);
  Fill(h.DrawSymbol, g.DrawSymbol);
  Fill(h.DrawCellElement, g.DrawCellElement);
  Fill(h.RedrawDevice, g.RedrawDevice);
  Fill(h.ShowCellArea, g.ShowCellArea);
  Fill(h.PolarityArrowImage, g.PolarityArrowImage);
  Fill(h.RedrawLayout, g.RedrawLayout);
  Fill(h.DrawTrain, g.DrawTrain);
  Fill(h.SetCrossingBell, g.SetCrossingBell);
  Fill(h.ShowPopMsg, g.ShowPopMsg);
  Fill(h.ShowPopMsgLong, g.ShowPopMsgLong);
  Fill(h.ShowPopHint, g.ShowPopHint);
  Fill(h.ShowPopAtCursor, g.ShowPopAtCursor);
  Fill(h.HidePopMsg, g.HidePopMsg);
  Fill(h.MsgBoxYesNo, g.MsgBoxYesNo);
  Fill(h.MsgBoxResource, g.MsgBoxResource);
  Fill(h.WaitPumping, g.WaitPumping);
  Fill(h.PowerOff, g.PowerOff);
  Fill(h.PanelWindow, g.PanelWindow);
  Fill(h.KeepThrottleSpeed, g.KeepThrottleSpeed);
  Fill(h.TakeThrottleSpeed, g.TakeThrottleSpeed);
  Fill(h.PostThrottleSpeed, g.PostThrottleSpeed);
  Fill(h.SoundHorn, g.SoundHorn);
  Fill(h.SoundBrake, g.SoundBrake);
  Fill(h.TrainTrackSound, g.TrainTrackSound);
  Fill(h.EnterTunnelSound, g.EnterTunnelSound);
  Fill(h.LeaveTunnelSound, g.LeaveTunnelSound);
  Fill(h.StartTrackSwell, g.StartTrackSwell);
  Fill(h.TriggerDetectorSound, g.TriggerDetectorSound);
  Fill(h.UpdateTrainSounds, g.UpdateTrainSounds);
  Fill(h.UpdateDetectorSounds, g.UpdateDetectorSounds);
  Fill(h.GetCellGrade, g.GetCellGrade);
  Fill(h.ShowItinerary, g.ShowItinerary);
  Fill(h.MsgBoxText, g.MsgBoxText);
  Fill(h.DisplayBusy, g.DisplayBusy);
  Fill(h.LayersExist, g.LayersExist);
  Fill(h.ExpireNotices, g.ExpireNotices);
  Fill(h.InvertCell, g.InvertCell);
  Fill(h.InvertCellInMemory, g.InvertCellInMemory);
  Fill(h.MoveLabel, g.MoveLabel);
  Fill(h.SetRedrawPending, g.SetRedrawPending);
  Fill(h.MsgBoxFatal, g.MsgBoxFatal);
  Fill(h.ShownItinerary, g.ShownItinerary);
  Fill(h.TrainOnShownIti, g.TrainOnShownIti);
  Fill(h.SetItiTurnouts, g.SetItiTurnouts);
  Fill(h.FindStepBySection, g.FindStepBySection);
  Fill(h.SectionEdit, g.SectionEdit);
  Fill(h.DetectEdit, g.DetectEdit);
  Fill(h.SignEdit, g.SignEdit);
  Fill(h.IndepDevEdit, g.IndepDevEdit);
  Fill(h.SwitchEdit, g.SwitchEdit);
  Fill(h.LcsEdit, g.LcsEdit);
  Fill(h.HornEdit, g.HornEdit);
  Fill(h.HornEditExt, g.HornEditExt);
  Fill(h.ShowHint, g.ShowHint);
  Fill(h.CloseHints, g.CloseHints);
  Fill(h.OpenThrottle, g.OpenThrottle);
  Fill(h.CloseThrottle, g.CloseThrottle);
  Fill(h.TrainSetup, g.TrainSetup);
  Fill(h.EndItineraryDisplay, g.EndItineraryDisplay);
  Hooks = h;
}
