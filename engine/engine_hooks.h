// The engine's calls upward: into the layout drawing, the sounds, the
// notices and message boxes, the power switch and the panels. The modules
// above fill the table at start-up; every member is a no-op until then.
#pragma once
#include <windows.h>

struct PackedDib;

struct EngineHooks {
  HWND mainWindow;  // the window the device cells are drawn for
  // A string of the language resources; the program's own English ones until filled.
  int (*LoadText)(UINT id, char* buffer, int size);
  // Layout drawing
  void (*EraseCellSymbol)(int x, int y);
  void (*DrawSymbol)(HWND window, PackedDib* image, int x, int y);
  void (*DrawCellElement)(HWND window, PackedDib* image, int x, int y);
  void (*RedrawDevice)(HWND window, PackedDib* image, int x, int y);
  void (*ShowCellArea)(int x, int y);
  // The polarity arrow of that shape (PolarityArrow) turned by quarter turns clockwise.
  PackedDib* (*PolarityArrowImage)(int arrow, int turns);
  int (*RedrawLayout)(HWND window);
  void (*DrawTrain)(int train);
  // Sounds
  int (*SetCrossingBell)(int crossing, int on);
  // Notices and boxes
  void (*ShowPopMsg)(const char* text, COLORREF colour);
  void (*ShowPopMsgLong)(const char* text);
  void (*ShowPopHint)(const char* text);
  void (*ShowPopAtCursor)(const char* text, COLORREF colour);
  void (*HidePopMsg)();
  int (*MsgBoxYesNo)(UINT textId);
  void (*MsgBoxResource)(UINT textId);
  // Serves the thread's messages for that many milliseconds.
  void (*WaitPumping)(DWORD ms);
  // CMD_POWER_OFF to the power switch, and wait for it.
  void (*PowerOff)();
  // The open accessory panel of that index (0 based), or null.
  HWND (*PanelWindow)(int panel);
  // The throttle keeps the speed a stopped train resumes with.
  void (*KeepThrottleSpeed)(int train, LONG speed);
  // The throttle's kept speed (-1 none), its set speed cleared.
  LONG (*TakeThrottleSpeed)(int train);
  // The train's throttle shows that speed.
  void (*PostThrottleSpeed)(int train, int speed);
  // Sound events of the running trains.
  int (*SoundHorn)(int train, int n);
  int (*SoundBrake)(int train);
  int (*TrainTrackSound)(int train);
  int (*EnterTunnelSound)(int train);
  int (*LeaveTunnelSound)(int train);
  int (*StartTrackSwell)(int train);
  int (*TriggerDetectorSound)(int n);
  int (*UpdateTrainSounds)();
  int (*UpdateDetectorSounds)();
  // The grade byte of a cell for the side a train enters it by (0 none).
  int (*GetCellGrade)(int x, int y, int side);
  // Shows the itinerary of that slot on the layout.
  void (*ShowItinerary)(int slot);
  // A message box over the main window: the text, and for a caption the string "Sorry" or the title.
  void (*MsgBoxText)(const char* text, BOOL sorry);
  // Busy states of the display: a full redraw, an itinerary drawn or removed; and whether the layers exist.
  BOOL (*DisplayBusy)();
  BOOL (*LayersExist)();
  // The timed notice and hint closed once their time has come (the notice with a repaint of the main window).
  void (*ExpireNotices)(DWORD now);
  // Cell clicks: marking cells, labels, the whole-layout redraw, the shown itinerary.
  void (*InvertCell)(int x, int y, BOOL alsoInMemory);
  void (*InvertCellInMemory)(int x, int y);
  void (*MoveLabel)(HWND window, int x, int y, int label, int labelClass);
  void (*SetRedrawPending)(BOOL pending);
  void (*MsgBoxFatal)(UINT textId);
  // The slot of the itinerary shown on the layout, or -1.
  int (*ShownItinerary)();
  int (*TrainOnShownIti)(int train);
  void (*SetItiTurnouts)();
  int (*FindStepBySection)(int slot, int section);
  // The edit dialogs of the cells; they work on CellEditBuffer.
  void (*SectionEdit)(HWND window, int x, int y);
  void (*DetectEdit)(HWND window, int x, int y);
  void (*SignEdit)(HWND window, int x, int y);
  void (*IndepDevEdit)(HWND window, int x, int y);
  void (*SwitchEdit)(HWND window, int x, int y);
  void (*LcsEdit)(HWND window, int x, int y);
  void (*HornEdit)(HWND window, int x, int y);
  void (*HornEditExt)(HWND window, int x, int y);
  // Train commands: the hints of the placement drag, the train's throttle
  // opened at its saved place when not open, or closed with its saved open
  // flag cleared, the train definition dialog, the end of an itinerary display.
  void (*ShowHint)(UINT textId);
  void (*CloseHints)();
  void (*OpenThrottle)(int train);
  void (*CloseThrottle)(int train, BOOL clearSavedOpen);
  void (*TrainSetup)(HWND window, int train);
  void (*EndItineraryDisplay)();
};

// Every member filled: the given ones, no-ops for the rest.
extern EngineHooks Hooks;
void SetEngineHooks(const EngineHooks& hooks);
