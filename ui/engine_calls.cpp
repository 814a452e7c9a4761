#include "ui/engine_calls.h"

#include "audio/sound_events.h"
#include "display/cell_draw.h"
#include "drivers/common/popwin.h"
#include "engine/engine_hooks.h"
#include "engine/polarity.h"
#include "ui/messages.h"
#include "ui/panels.h"
#include "ui/startup.h"
#include "ui/throttles.h"

void InstallEngineCalls() {
  EngineHooks h{};
  h.mainWindow = MainWindow;
  h.LoadText = [](UINT id, char* buffer, int size) { return LoadStringA(ResourceInstance, id, buffer, size); };
  h.SetCrossingBell = SetCrossingBell;
  h.ShowPopMsg = ShowPopMsg;
  h.ShowPopMsgLong = ShowPopMsgLong;
  h.ShowPopHint = ShowPopHint;
  h.ShowPopAtCursor = ShowPopAtCursor;
  h.HidePopMsg = HidePopMsg;
  h.MsgBoxYesNo = MsgBoxYesNo;
  h.MsgBoxResource = MsgBoxResource;
  h.WaitPumping = WaitPumping;
  h.PanelWindow = [](int panel) -> HWND {
    if (!ControlWindowTable || panel < 0 || panel >= MAX_PANELS) return nullptr;
    HWND w = ControlWindowTable[panel];
    return w && IsWindow(w) ? w : nullptr;
  };
  h.KeepThrottleSpeed = [](int train, LONG speed) {
    if (train >= 1 && train <= MAX_TRAINS) ThrottleCache[train].keptSpeed = speed;
  };
  FillEngineDrawing(h);
  SetEngineHooks(h);
  InstallPolarityHook();
}
