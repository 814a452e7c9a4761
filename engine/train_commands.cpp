/*
 * Carries out what the user asks of a train: selecting it, stepping its speed, flipping the signal
 * or switch ahead, reversing it, dragging it onto the layout and removing it. OnTrainCommand turns
 * a menu identifier into one of the placing or removing calls. Placing is a loop: the train is
 * taken off, follows the mouse, is laid by PlaceTrainAt, and may go round again after a refused
 * drop. ReverseTrain saves the cars and route marks before laying the train the other way round,
 * so that a failed laying can be undone. The selected-train functions share SelectedTrain and
 * reach the windows only through hooks that may be unset.
 */
#include "engine/train_commands.h"

#include <algorithm>

#include "engine/devices.h"
#include "engine/engine_hooks.h"
#include "engine/itinerary_run.h"
#include "engine/lookahead.h"
#include "model/config.h"
#include "engine/reservation.h"
#include "engine/speed_commands.h"
#include "engine/train_laying.h"
#include "engine/train_sprites.h"
#include "engine/trains.h"
#include "model/layout_file.h"
#include "model/tables.h"
#include "model/topology.h"
#include "resources/ids.h"
#include "ui/commands.h"

BYTE SelectedTrain = 0;

BYTE PreviousSelectedTrain = 0;

// A successful reversal does not clear it, so read it only right after a laying has failed.
int ReverseLayError = 0;

void ResetTrainCommandState() {
  SelectedTrain = 0;
  PreviousSelectedTrain = 0;
  ReverseLayError = 0;
}

namespace {

// A cell's route mark, kept while a reversal may mark the itinerary's route.
struct KeptMark {
  BYTE x;
  BYTE y;
  BYTE mark;
};

}  // namespace

// Makes the last car the head: the chain is relinked and LayTrainCars lays every car anew from
// that car's cell, entered by the side it used to leave by. If the new way round cannot be laid,
// the cars, their order, the reversed flag and the holder bytes are put back and the train is left
// with target speed 0. It can fail even on plain track, for instance when a turnout under the
// train would have to be thrown.
int ReverseTrain(int train, BOOL draw, BOOL keepDirection, BOOL noRoute) {
  if (!CarList || !TrainTable || train < 1 || train > MAX_TRAINS) return 0;
  TrainRecord& t = TrainTable[train];
  if (t.headCar < 0 || t.lengthCells == 0) return 0;
  // On the stack: the timer thread and the user-interface thread both reverse trains.
  KeptMark marks[GRID_CELLS];
  int markCount = 0;
  const bool onItinerary = t.itinerary >= 0;
  if (onItinerary)
    for (int x = 0; x < GridWidth; ++x)
      for (int y = 0; y < GridHeight; ++y)
        if (GridCell(x, y).elementType != ET_EMPTY) marks[markCount++] = KeptMark{BYTE(x), BYTE(y), GridCell(x, y).routeMark};
  CarRecord kept[256];
  SHORT keptIndex[256];
  const int count = t.lengthCells;
  int n = 0;
  for (int car = t.headCar; car >= 0 && car < CAR_LIST_SIZE && n < count; car = CarList[car].next, ++n) {
    kept[n] = CarList[car];
    keptIndex[n] = SHORT(car);
    // The holder byte belongs to the direction of travel, so it is cleared while entrySide still
    // names the old one; the laying writes the byte for the new direction.
    SetCellDirByte(CarList[car].x, CarList[car].y, CarList[car].entrySide, 0);
  }
  const SHORT formerHead = t.headCar;
  ReverseCarList(train);
  CarRecord& head = CarList[t.headCar];
  const int length = CellStepCount(head.entrySide, head.exitSide);
  const int entry = head.exitSide;
  // The distance from one end of the cell becomes the distance from the other. On a straight cell
  // of 20, sub-step 5 becomes 15; sub-step 0 would become 20, which is already the next cell, and
  // is held at 19.
  int subStep = length - head.subStep;
  if (subStep >= length) subStep = length - 1;
  t.reversed ^= 1;
  if (ManualMode) t.itinerary = -1;
  if (t.itinerary >= 0 && !noRoute) Hooks.ShowItinerary(t.itinerary);
  // The route is heeded only where the itinerary's marks are on the layout.
  const BOOL route = t.itinerary >= 0 && !noRoute && InsideUsedGrid(head.x, head.y) &&
                     GridCell(head.x, head.y).routeMark != 255;
  const int result = LayTrainCars(head.x, head.y, train, subStep, entry, route);
  if (result == LAY_DONE) {
    if (draw) Hooks.DrawTrain(train);
    if (!keepDirection) SendTrainDirection(train);
    const LONG speed = Hooks.TakeThrottleSpeed(train);
    // The throttle's own setting goes on in the new direction; a negative answer means there is
    // none to take, and the train stands.
    t.targetSpeed = SHORT(speed >= 0 ? speed : 0);
  } else {
    ReverseLayError = result;
    ReverseCarList(train);
    t.headCar = formerHead;
    for (int i = 0; i < n; ++i) {
      // The saved record includes its next link, so this copy restores the old chain order along
      // with the positions LayTrainCars has overwritten.
      CarList[keptIndex[i]] = kept[i];
      SetCellDirByte(kept[i].x, kept[i].y, kept[i].entrySide, BYTE(train));
    }
    t.reversed ^= 1;
    if (draw) Hooks.DrawTrain(train);
    t.targetSpeed = 0;
    Hooks.TakeThrottleSpeed(train);
  }
  // Runs after success and failure alike, so showing the itinerary for the laying leaves no
  // lasting change in the marks.
  for (int i = 0; i < markCount; ++i) GridCell(marks[i].x, marks[i].y).routeMark = marks[i].mark;
  return result == LAY_DONE;
}

// Sections and holder bytes are cleared before the test for a placed train, so leftovers of an
// unplaced one go too. A placed train then has its cars reset to no position and its chain turned
// back to the unreversed order.
void RemoveTrain(HWND window, int train) {
  if (!TrainTable || !CarList || train < 1 || train > MAX_TRAINS) return;
  TrainRecord& t = TrainTable[train];
  ClearTrainSections(train);
  ClearTrainOccupancy(train);
  if (!TrainPlaced(t)) return;
  LayoutModified = 1;
  int k = 0;
  for (int car = t.headCar; car >= 0 && car < CAR_LIST_SIZE && k <= t.carsBehind; car = CarList[car].next, ++k) {
    CarRecord& c = CarList[car];
    c.x = c.y = 0, c.subStep = 0, c.entrySide = -1, c.sectionId = 0;
  }
  if (t.reversed) {
    ReverseCarList(train);
    t.reversed = 0;
  }
  t.placed = 0, t.lastMoveTime = 0, t.grade = 0, t.sectionId = 0;
  if (window) UpdateWindow(window);
}

TrainCommandCalls TrainCommandHooks = {};

namespace {

TrainRecord* SelectedPlaced() {
  if (!TrainTable || SelectedTrain < 1 || SelectedTrain > MAX_TRAINS) return nullptr;
  TrainRecord& t = TrainTable[SelectedTrain];
  return TrainDefined(t) && TrainPlaced(t) ? &t : nullptr;
}

// While the hook is unset no throttle counts as open, so the speed keys and SelectNthTrain find no
// train to act on.
BOOL ThrottleOpen(int train) { return TrainCommandHooks.throttleOpen && TrainCommandHooks.throttleOpen(train); }

// Moves the speeds by a tenth of the maximum, held between 0 and that maximum. With a maximum of
// 120 the step is 12, so a target of 115 goes up to 120, not 127, and one of 5 goes down to 0. The
// result is cut to a whole number.
int StepSelected(int sign) {
  TrainRecord* t = SelectedPlaced();
  if (!t || !ThrottleOpen(SelectedTrain)) return 0;
  double step = t->maxSpeed / 10.0;
  if (step < Parameters.SpSmooth) step = Parameters.SpSmooth;
  auto moved = [&](SHORT v) {
    double r = double(v) + sign * step;
    if (r > t->maxSpeed) r = t->maxSpeed;
    if (r < 0) r = 0;
    return SHORT(r);
  };
  t->targetSpeed = moved(t->targetSpeed);
  t->entrySpeed = moved(t->entrySpeed);
  // The running speed is moved along with the target, so the train takes the step at once instead
  // of ramping towards it.
  t->speed = moved(t->speed);
  if (TrainCommandHooks.tellThrottle) TrainCommandHooks.tellThrottle(SelectedTrain, t->targetSpeed, t->maxSpeed);
  return 1;
}

// `find` fills in the device's cell and label for the selected train. State 1 becomes 2 and any
// other state becomes 1. Answers 0 when no placed train is selected, nothing is found, or the
// device does not take the new state.
int FlipDeviceAhead(int (*find)(int, FoundDevice&)) {
  if (!SelectedPlaced()) return 0;
  FoundDevice d{};
  if (!find(SelectedTrain, d)) return 0;
  LayoutCell& cell = GridCell(d.x, d.y);
  const int state = cell.state == 1 ? 2 : 1;
  if (SetDevState(d.label, state, d.x, d.y) != 1) return 0;
  // Set only after the device has taken the state, so a refused command leaves the cell under its
  // former control.
  cell.controlFlags |= 0x04;  // manual only
  return 1;
}

}  // namespace

int SelectedTrainFaster() { return StepSelected(+1); }
int SelectedTrainSlower() { return StepSelected(-1); }
int ToggleSignalAhead() { return FlipDeviceAhead(FindSignalAhead); }
int ThrowSwitchAhead() { return FlipDeviceAhead(FindSwitchAhead); }

// Counts only the trains that qualify, so n is a position among the open throttles and not a train
// number. If trains 2, 5 and 9 qualify, n = 2 selects train 5. Fewer than n such trains gives 0
// and leaves the selection alone.
int SelectNthTrain(int n) {
  int k = 0;
  for (int t = 1; TrainTable && t <= MAX_TRAINS; t++) {
    const TrainRecord& r = TrainTable[t];
    if (!TrainDefined(r) || !TrainPlaced(r) || !ThrottleOpen(t)) continue;
    if (++k != n) continue;
    // Choosing the train already selected still answers 1 but keeps PreviousSelectedTrain, which
    // would otherwise name the selected train itself.
    if (SelectedTrain != t) {
      PreviousSelectedTrain = SelectedTrain;
      SelectedTrain = BYTE(t);
      if (TrainCommandHooks.selectionChanged) TrainCommandHooks.selectionChanged(PreviousSelectedTrain, t);
    }
    return 1;
  }
  return 0;
}

namespace {

POINT ScrollOffset() { return SpriteHooks.scroll ? SpriteHooks.scroll() : POINT{0, 0}; }

// A layout pixel as a point of the screen.
POINT ScreenPoint(HWND window, int x, int y) {
  // The opposite of the drag's conversion, which adds the scroll offset to a client position.
  const POINT s = ScrollOffset();
  POINT p{x - s.x, y - s.y};
  ClientToScreen(window, &p);
  return p;
}

// Taken off the layout with its cars back in locomotive-first order.
void TakeOff(HWND window, int train) {
  RemoveTrain(window, train);
  TrainRecord& t = TrainTable[train];
  // RemoveTrain returns early for an unplaced train and leaves its chain reversed. The order must
  // be put right here, because PlaceTrainAt clears the reversed flag without relinking the cars.
  if (t.reversed) {
    ReverseCarList(train);
    t.reversed = 0;
  }
}

void SorryBox(UINT id) {
  char text[256];
  if (Hooks.LoadText(id, text, sizeof text) <= 0) return;
  Hooks.MsgBoxText(text, TRUE);
}

}  // namespace

// Runs its own message loop and returns only when the drag is over. It lays nothing: the caller
// gets the drop point and direction and passes them to PlaceTrainAt. Cursor hiding, clipping,
// device context and capture are all undone after the loop, so each exit from the loop has to be a
// break, not a return.
TrainDrop DragTrainCursor(HWND window, int train) {
  TrainDrop drop{0, -1, -1};
  if (!window || !TrainTable || !CarList || train < 1 || train > MAX_TRAINS) return drop;
  Hooks.WaitPumping(60);
  DrawAllTrains();
  Hooks.WaitPumping(60);
  UpdateWindow(window);
  ShowCursor(FALSE);
  RECT client;
  GetClientRect(window, &client);
  POINT corner{client.left, client.top}, far{client.right, client.bottom};
  ClientToScreen(window, &corner);
  ClientToScreen(window, &far);
  const RECT clip{corner.x, corner.y, far.x, far.y};
  ClipCursor(&clip);
  HDC dc = GetDC(window);
  POINT at;
  GetCursorPos(&at);
  ScreenToClient(window, &at);
  POINT s = ScrollOffset();
  drop.x = at.x + s.x, drop.y = at.y + s.y;
  ShowDraggedTrain(dc, train, drop.x, drop.y, drop.direction, FALSE);
  Hooks.ShowHint(IDS_HINT_PLACE_TRAIN);
  SetCapture(window);
  for (;;) {
    MSG m;
    // Only mouse messages are taken from the queue, and they are not dispatched, so the clicks
    // that turn or drop the train do not also act on the window beneath.
    if (!PeekMessageA(&m, nullptr, WM_MOUSEFIRST, WM_MOUSELAST, PM_REMOVE)) {
      // Given up: the window gone, the capture taken away, the program quitting.
      if (!IsWindow(window) || GetCapture() != window || PeekMessageA(&m, nullptr, WM_QUIT, WM_QUIT, PM_NOREMOVE)) {
        drop.x = drop.y = -1;
        break;
      }
      // Sleeps until something new arrives, so the loop does not spin while the mouse rests.
      WaitMessage();
      continue;
    }
    // The message's screen position: right for a message sent to a child window too.
    POINT p = m.pt;
    ScreenToClient(window, &p);
    s = ScrollOffset();
    drop.x = p.x + s.x, drop.y = p.y + s.y;
    if (m.message == WM_RBUTTONDOWN) drop.direction = (drop.direction + 1) & 3;
    DrawAllTrains();
    ShowDraggedTrain(dc, train, drop.x, drop.y, drop.direction, TRUE);
    if (m.message == WM_LBUTTONUP) break;
  }
  ShowCursor(TRUE);
  ClipCursor(nullptr);
  ReleaseDC(window, dc);
  // Another window may have taken the capture during the drag; that one must not be released.
  if (GetCapture() == window) ReleaseCapture();
  TrainTable[train].placed = 0;
  Hooks.CloseHints();
  return drop;
}

void PlaceTrainByMouse(HWND window, int train) {
  if (!TrainTable || !CarList || train < 1 || train > MAX_TRAINS) return;
  TrainRecord& t = TrainTable[train];
  TrainDrop drop{};
  for (;;) {
    TakeOff(window, train);
    drop = DragTrainCursor(window, train);
    // A drag that was given up has x = y = -1, which PlaceTrainAt answers with LAY_CANCEL.
    const int result = PlaceTrainAt(window, drop.x, drop.y, train, drop.direction, FALSE);
    if (drop.x >= 0 && drop.y >= 0 && IsWindow(window)) {
      const POINT p = ScreenPoint(window, drop.x, drop.y);
      SetCursorPos(p.x, p.y);
    }
    if (result == LAY_DONE) break;
    RemoveTrain(window, train);
    // An empty cell or a given-up drag ends the placing with the train off the layout; the other
    // failures are shown and the drag starts again.
    if (result == LAY_CANCEL || drop.x < 0) break;
    ShowPlaceError(result);
    if (window) UpdateWindow(window);
  }
  t.itinerary = -1;
  t.itiStep = 0;
  // Cells are 20 pixels wide, and a side's number is the drag direction plus one, modulo 4: right
  // (0) is side 1, up (3) is side 0. A cell without a section gives section 0 instead of a
  // negative number.
  t.sectionId = TrainPlaced(t) ? WORD(std::max(0, GetCellSect(drop.x / 20, drop.y / 20, (drop.direction + 1) & 3))) : 0;
  CheckPlacedTrain(train);
  DrawAllTrains();
}

// Differs from PlaceTrainByMouse in that the drop cell must carry a route mark and the train must
// face the way the itinerary runs. Both mistakes are explained and the drag is repeated; an empty
// cell gives up.
int PlaceTrainOnItineraryByMouse(HWND window, int train) {
  if (!TrainTable || !CarList || train < 1 || train > MAX_TRAINS) return 0;
  const int slot = Hooks.ShownItinerary();
  if (slot < 0) return 0;
  char name[64];
  if (!ValidItineraryName(slot, name, sizeof name)) {
    SorryBox(IDS_ITI_NOT_VALID);
    return 0;
  }
  TrainRecord& t = TrainTable[train];
  for (;;) {
    TakeOff(window, train);
    const TrainDrop drop = DragTrainCursor(window, train);
    const int cx = drop.x / 20, cy = drop.y / 20;
    if (drop.x < 0 || drop.y < 0 || !InsideUsedGrid(cx, cy) || GridCell(cx, cy).elementType == ET_EMPTY) {
      RemoveTrain(window, train);
      Hooks.CloseThrottle(train, TRUE);
      if (window) UpdateWindow(window);
      return 0;
    }
    // 255 is the mark of a cell the shown itinerary does not use.
    if (GridCell(cx, cy).routeMark == 255) {
      RemoveTrain(window, train);
      SorryBox(IDS_SET_ON_ITI);
      continue;
    }
    const int result = PlaceTrainAt(window, drop.x, drop.y, train, drop.direction, TRUE);
    if (result != LAY_DONE) {
      ShowPlaceError(result);
      RemoveTrain(window, train);
      if (result == LAY_CANCEL) {
        Hooks.CloseThrottle(train, FALSE);
        return 0;
      }
      continue;
    }
    const int section = GetCellSect(cx, cy, (drop.direction + 1) & 3);
    SectionRecord* s = GetSectRec(section);
    int step = -1;
    // Below 0 the section does not fit the itinerary and the placing ends; 0 means the train faces
    // the wrong way and may be dragged again; above 0 it stands correctly and `step` is usable.
    const int on = s ? PlacedOnItinerary(slot, section, *s, step) : -1;
    if (on < 0) {
      RemoveTrain(window, train);
      Hooks.CloseThrottle(train, FALSE);
      return 0;
    }
    if (on == 0) {
      RemoveTrain(window, train);
      Hooks.CloseThrottle(train, FALSE);
      SorryBox(IDS_REVERSE_ORIENTATION);
      continue;
    }
    const int found = Hooks.FindStepBySection(slot, section);
    t.itinerary = (signed char)(slot);
    // The step found by section number comes first; the one PlacedOnItinerary worked out is the
    // fallback.
    t.itiStep = SHORT(found >= 0 ? found : step);
    t.sectionId = WORD(section);
    CheckPlacedTrain(train);
    DrawAllTrains();
    return 1;
  }
}

// Moves no car: the train must already stand on the shown itinerary, and its section decides the
// step it starts from. Nothing is changed unless that step is found.
int SetTrainOnItinerary(int train, int slot, BOOL notify) {
  if (!TrainTable || train < 1 || train > MAX_TRAINS || slot < 0) return 0;
  char name[64];
  if (!ValidItineraryName(slot, name, sizeof name)) {
    SorryBox(IDS_ITI_NOT_VALID);
    return 0;
  }
  TrainRecord& t = TrainTable[train];
  if (!Hooks.TrainOnShownIti(train)) return 0;
  const int step = Hooks.FindStepBySection(slot, t.sectionId);
  if (step < 0) return 0;
  t.itinerary = (signed char)(slot);
  t.itiStep = SHORT(step);
  if (notify) {
    char format[128], text[256];
    if (Hooks.LoadText(IDS_TRAIN_SET_ON_ITI, format, sizeof format) > 0) {
      // Slots count from 0 but are shown from 1, so slot 0 appears as itinerary 1.
      wsprintfA(text, format, train, slot + 1, name);
      Hooks.ShowPopMsg(text, RGB(78, 13, 160));
    }
  }
  return 1;
}

namespace {

void RemoveWithThrottle(HWND window, int train) {
  RemoveTrain(window, train);
  Hooks.CloseThrottle(train, TRUE);
}

void RedrawAfterRemoval(HWND window) {
  DrawAllTrains();
  Hooks.SetRedrawPending(TRUE);
  if (window) InvalidateRect(window, nullptr, FALSE);
}

// The first train slot without a locomotive address, 0 when all are defined.
int FreeTrainSlot() {
  for (int n = 1; n <= MAX_TRAINS; ++n)
    if (!TrainDefined(TrainTable[n])) return n;
  return 0;
}

void WaitAndRepaint(HWND window) {
  Hooks.WaitPumping(60);
  if (window) UpdateWindow(window);
}

}  // namespace

namespace {

// The train menus' identifiers: edit 420 + n - 1 and new 500, place 510 + n - 1,
// onto the shown itinerary 600 + n - 1, remove 700 + n - 1 and all 780.
constexpr WORD CMD_EDIT_TRAIN = 420, CMD_NEW_TRAIN = 500, CMD_PLACE_TRAIN = 510, CMD_SET_TRAIN_ON_ITI = 600,
               CMD_REMOVE_TRAIN = 700, CMD_REMOVE_ALL_TRAINS = 780;

}  // namespace

// The identifier gives the train number by its distance from the range's start: 423 edits train 4,
// 705 removes train 6. Identifiers between the ranges, such as 505, answer FALSE and are left to
// other handlers; so does every identifier while there is no train table.
BOOL OnTrainCommand(HWND window, WORD id) {
  const bool edit = id >= CMD_EDIT_TRAIN && id <= CMD_NEW_TRAIN;
  const bool place = id >= CMD_PLACE_TRAIN && id < CMD_PLACE_TRAIN + MAX_TRAINS;
  const bool onIti = id >= CMD_SET_TRAIN_ON_ITI && id < CMD_SET_TRAIN_ON_ITI + MAX_TRAINS;
  const bool remove = id >= CMD_REMOVE_TRAIN && id <= CMD_REMOVE_ALL_TRAINS;
  if (!(edit || place || onIti || remove) || !TrainTable) return FALSE;
  WaitAndRepaint(window);
  if (edit) {
    // With every slot defined the table holds no further train: nothing to open.
    const int train = id == CMD_NEW_TRAIN ? FreeTrainSlot() : id - CMD_EDIT_TRAIN + 1;
    if (train == 0) return TRUE;
    Hooks.TrainSetup(window, train);
    if (Hooks.ShownItinerary() < 0)
      Hooks.EndItineraryDisplay();
    else
      DrawAllTrains();
  } else if (place) {
    WaitAndRepaint(window);
    PlaceTrainByMouse(window, id - CMD_PLACE_TRAIN + 1);
  } else if (onIti) {
    WaitAndRepaint(window);
    PlaceTrainOnItineraryByMouse(window, id - CMD_SET_TRAIN_ON_ITI + 1);
  } else if (id == CMD_REMOVE_ALL_TRAINS) {
    // Empty slots need no test, since RemoveTrain copes with unplaced trains; the layout is
    // redrawn once, after the last one.
    for (int n = 1; n <= MAX_TRAINS; ++n) RemoveWithThrottle(window, n);
    RedrawAfterRemoval(window);
  } else {
    RemoveWithThrottle(window, id - CMD_REMOVE_TRAIN + 1);
    RedrawAfterRemoval(window);
  }
  return TRUE;
}
