// The main menu's run-time items: trains and itineraries, popups found by caption.
#pragma once
#include <windows.h>

// The ten run-time submenus, by caption string 70..79 (index id - 70).
constexpr int RUNTIME_MENUS = 10;
extern HMENU RunTimeMenus[RUNTIME_MENUS];
extern int MenuTrainCount;

// Finds the ten submenus in the main menu; FALSE when one is missing.
BOOL FindRunTimeMenus(HMENU menu);
HMENU FindMenuPosByText(HMENU menu, UINT stringId);
HMENU EnableMenuByText(HMENU menu, UINT stringId, UINT enable);
void BuildTrainMenus();
void BuildItineraryMenus();
void UpdateModeMenus(HMENU menu);
// When grades are not displayed, their cells redrawn plainly and the menu's mark removed.
void RefreshGradeDisplay(HWND window);
// The itinerary items' commands: TRUE when the identifier was theirs and handled.
BOOL OnShowItineraryCommand(HWND window, WORD id);
BOOL OnDeleteItineraryCommand(HWND window, WORD id);
BOOL OnEditItineraryCommand(HWND window, WORD id);
int SelectAndShowItinerary(int slot);
// 1 when the layout can be run: labels checked (given on the user's word, or
// at once when quiet) and the sections built.
int CheckLabelsAndSave(HWND window, BOOL quiet);
