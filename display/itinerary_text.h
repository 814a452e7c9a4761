// The itinerary text editor: an itinerary written as text, one line a step,
// edited in a window of its own and parsed back into the record. The text
// travels between the record and the window through the clipboard (CF_TEXT).
#pragma once
#include <windows.h>

struct ItineraryRecord;

constexpr int ITI_TEXT_SIZE = 65000;  // the written text, CR LF lines included
constexpr int ITI_LINE_LIMIT = 255;   // characters of a line the parser reads

extern HWND ItiEditWindow;            // the editor, or null
extern HWND ItiEditControl;           // its edit control
extern ItineraryRecord* ItiEditScratch;  // the record a text is parsed into
extern int ShownItiNumber;            // the number the text's header must carry
extern char ParsedItiName[256];
extern int ErrorItem;                 // the number written on the step line the parse stopped at

void ResetItineraryTextState();
void FreeItiEditScratch();

// The text of a record in the language of ResourceInstance; its length, 0 when a
// step's section does not exist, -1 when it would not fit in `size` bytes.
int BuildItineraryText(const ItineraryRecord* record, char* out, int size);
// A text lower-cased (A to Z), folded and without CR characters, into a new block
// of its length + 8192 bytes (free with delete[]); `length` receives the length.
char* FoldItiText(const char* text, int* length);
// Parses a folded text into `scratch` (zeroed first): 0 success, -1 a refused header,
// or the number of the step being parsed when a step line is wrong.
int ParseItineraryText(const char* folded, ItineraryRecord* scratch);
// Column and row of a cell written as two numbers on one line: (x << 16) | y, or -1.
LONG ParseXY(const char* text);

void SetItiTxt(int slot);
// The editor window, made from the language's template (its scratch record released)
// with the main window taking no input until it closes; the open one, emptied, when
// there is one already; null on failure.
HWND OpenItiEditBox(HINSTANCE instance, HWND parent);
int ParseItiTxt(HWND window);
int SaveEditedIti(HWND window);
void StoreEditedIti(int slot);
char* GetClipboardText(HWND window, BOOL fold);  // free with delete[]
int ClipboardTextChanged(HWND window);
void ItiEditMenuState(HMENU menu);
void ItiEditCommand(HWND window, WORD id);
INT_PTR CALLBACK ItiEditBoxProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// The clipboard's text under the layout file's name, for printing; free with delete[].
char* BuildItiPrintText(HWND window);
