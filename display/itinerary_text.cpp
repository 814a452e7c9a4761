// The itinerary text editor.
#include "display/itinerary_text.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "display/itineraries.h"
#include "display/itinerary_view.h"
#include "display/printing.h"
#include "model/config.h"
#include "model/layout_file.h"
#include "model/sections.h"
#include "model/tables.h"
#include "model/topology.h"
#include "resources/ids.h"
#include "ui/commands.h"
#include "ui/messages.h"
#include "ui/startup.h"

HWND ItiEditWindow = nullptr;
HWND ItiEditControl = nullptr;
ItineraryRecord* ItiEditScratch = nullptr;
int ShownItiNumber = 0;
char ParsedItiName[256] = "";
int ErrorItem = 0;

namespace {

int ShownSlot = -1;             // the slot whose text is shown, for reloading
char* KeptText = nullptr;       // the text as it was filled in, folded
int KeptClipLength = 0;         // its length on the clipboard, CR characters and the zero included
int LastClipLength = 0;         // set by GetClipboardText

constexpr int FOLD_ROOM = 8192;

std::string Text(UINT id) {
  char buffer[256] = "";
  if (LoadStringA(ResourceInstance, id, buffer, sizeof buffer) <= 0) buffer[0] = 0;
  return buffer;
}

char Fold(char c) {
  const BYTE b = BYTE(c);
  if (b >= 'A' && b <= 'Z') return char(b - 'A' + 'a');
  return char(FoldAccent(b));
}

// The first word of a string, lower-cased and folded: a keyword of the parser.
std::string Keyword(UINT id) {
  std::string s = Text(id), word;
  for (char c : s) {
    if (c == ' ' || c == '\t') {
      if (!word.empty()) break;
      continue;
    }
    word += Fold(c);
  }
  return word;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsBlank(char c) { return c == ' ' || c == '\t'; }

}  // namespace

void FreeItiEditScratch() {
  if (ItiEditScratch) FreeItiRecord(ItiEditScratch);
  ItiEditScratch = nullptr;
}

void ResetItineraryTextState() {
  ShownItiNumber = 0;
  ParsedItiName[0] = 0;
  ErrorItem = 0;
  ShownSlot = -1;
}

// ---- Writing ---------------------------------------------------------------------------

int BuildItineraryText(const ItineraryRecord* record, char* out, int size) {
  if (!record || size < 1) return -1;
  std::string text;
  auto line = [&](const std::string& l) { text += l + "\r\n"; };
  char buffer[512];
  char name[ITI_NAME_SIZE + 1] = {};
  std::memcpy(name, record->name, ITI_NAME_SIZE);
  std::snprintf(buffer, sizeof buffer, "%s %d: %s", Text(IDS_ITINERARY).c_str(), record->slot + 1, name);
  line(buffer);
  line(std::string(std::strlen(buffer), '-'));
  const std::string loopTo = Text(IDS_TXT_LOOP_TO), reversing = Text(IDS_TXT_REVERSING);
  auto loopLine = [&](int number, int target, bool reverses) {
    std::snprintf(buffer, sizeof buffer, "%2d) => %s %d", number, loopTo.c_str(), target);
    line(std::string(buffer) + (reverses ? ", " + reversing : ""));
  };
  const ItineraryStep* steps = ItiSteps(const_cast<ItineraryRecord*>(record));
  const int count = record->stepCount > ITI_STEPS ? ITI_STEPS : record->stepCount;
  for (int i = 0; i < count; ++i) {
    const ItineraryStep& s = steps[i];
    if (s.nextStep != ITI_NO_LINK && s.nextStep != i) {
      loopLine(i + 1, s.nextStep + 1, s.reversing != 0);
      break;
    }
    if (s.sectionId < 1 || s.sectionId > SectionCount) return 0;
    const SectionRecord& r = SectionTable[s.sectionId - 1];
    if (r.cellCount < 2) {
      std::string label;
      if (InsideUsedGrid(s.entryX, s.entryY) && GridCell(s.entryX, s.entryY).elementKind == EK_TURNOUT)
        label = Text(IDS_TXT_SWITCH) + (s.switchState == 2 ? "( _/ )" : "( -- )");
      else
        label = Text(IDS_TXT_SINGLE);
      std::snprintf(buffer, sizeof buffer, "%2d) %s (%2d,%2d)", i + 1, label.c_str(), s.entryX, s.entryY);
      line(buffer);
    } else {
      char sectionLabel[8] = "##";
      if (r.label) std::snprintf(sectionLabel, sizeof sectionLabel, "%2d", r.label);
      std::snprintf(buffer, sizeof buffer, "%2d) %s %s (%2d,%2d -> %2d,%2d)", i + 1, Text(IDS_TXT_SECTION).c_str(),
                    sectionLabel, s.entryX, s.entryY, s.exitX, s.exitY);
      std::string l = buffer;
      if (s.waitSectionLabel) {
        if (s.waitTrain == 0)
          std::snprintf(buffer, sizeof buffer, ", %s %s %d", Text(IDS_TXT_WAIT_ANY).c_str(),
                        Text(IDS_TXT_ON_SECTION).c_str(), s.waitSectionLabel);
        else
          std::snprintf(buffer, sizeof buffer, ", %s %d %s %d", Text(IDS_TXT_WAIT_TRAIN).c_str(), s.waitTrain,
                        Text(IDS_TXT_ON_SECTION).c_str(), s.waitSectionLabel);
        l += buffer;
      }
      if (s.waitEvent) {
        std::snprintf(buffer, sizeof buffer, ", %s %d", Text(IDS_TXT_WAIT_EVENT).c_str(), s.waitEvent);
        l += buffer;
      }
      if (s.pauseMs >= 1000) {
        std::snprintf(buffer, sizeof buffer, ", %s %u secs", Text(IDS_TXT_PAUSE_OF).c_str(), unsigned(s.pauseMs / 1000));
        l += buffer;
      }
      if (s.reversing == 1) l += ", " + reversing;
      line(l);
    }
    if (s.nextStep == i) {
      loopLine(i + 2, i + 1, s.reversing != 0);
      break;
    }
  }
  if (int(text.size()) + 1 > size) return -1;
  std::memcpy(out, text.c_str(), text.size() + 1);
  return int(text.size());
}

// ---- Parsing ---------------------------------------------------------------------------

char* FoldItiText(const char* text, int* length) {
  const size_t n = std::strlen(text);
  char* out = new (std::nothrow) char[n + FOLD_ROOM]();
  if (!out) return nullptr;
  size_t k = 0;
  for (size_t i = 0; i < n; ++i)
    if (text[i] != '\r') out[k++] = Fold(text[i]);
  if (length) *length = int(k);
  return out;
}

namespace {

constexpr int SCAN_LIMIT = 256;
constexpr long NUMBER_LIMIT = 99999;

// Reads the decimal number at p (digits only); false when it is too long.
bool ReadNumber(const char*& p, long& value) {
  value = 0;
  int n = 0;
  while (IsDigit(*p)) {
    if (++n > 5) return false;
    value = value * 10 + (*p++ - '0');
  }
  return true;
}

// The next number on the line from p; false when none before the line's end.
bool NextNumber(const char*& p, const char* end, long& value) {
  while (p < end && !IsDigit(*p)) ++p;
  if (p >= end) return false;
  return ReadNumber(p, value);
}

bool Contains(const char* from, const char* end, const std::string& word) {
  if (word.empty()) return false;
  return std::string(from, end).find(word) != std::string::npos;
}

struct Keywords {
  std::string loop, section, single, pause, any, train, event, switchWord, reversing;
  Keywords()
      : loop(Keyword(IDS_TXT_LOOP_TO)), section(Keyword(IDS_TXT_SECTION)), single(Keyword(IDS_TXT_SINGLE)),
        pause(Keyword(IDS_KEY_PAUSE)), any(Keyword(IDS_KEY_ANY)), train(Keyword(IDS_TRAIN)),
        event(Keyword(IDS_KEY_EVENT)), switchWord(Keyword(IDS_TXT_SWITCH)), reversing(Keyword(IDS_TXT_REVERSING)) {}
};

// Fills a step from the section with those two end cells, in that direction.
bool StepFromSection(ItineraryStep& s, int x1, int y1, int x2, int y2) {
  const int found = FindSectByEnds(x1, y1, x2, y2);
  if (!found) return false;
  TakeSectionEnds(s, found);
  return true;
}

bool CellOnGrid(LONG xy, int& x, int& y) {
  if (xy < 0) return false;
  x = int(xy >> 16);
  y = int(xy & 0xFFFF);
  return InsideUsedGrid(x, y);
}

enum class LineResult { Next, Stepped, End, Error };

// One step line from `p` (its number already read) to `end`.
LineResult ParseStepLine(const Keywords& k, const char* p, const char* end, ItineraryStep* steps, int& n, int& total) {
  while (p < end && !IsLetter(*p)) ++p;
  const char* word = p;
  while (p < end && !IsBlank(*p) && *p != '(') ++p;
  const std::string first(word, p);
  if (n > ITI_STEPS) return LineResult::Error;  // the record holds no more steps
  ItineraryStep& s = steps[n - 1];
  if (!k.loop.empty() && first == k.loop) {
    long target;
    if (!NextNumber(p, end, target)) return LineResult::Error;
    const bool reverses = Contains(p, end, k.reversing);
    if (n >= 2 && target == n - 1) {  // the last step written loops onto itself
      steps[n - 2].nextStep = WORD(target - 1);
      steps[n - 2].reversing = reverses ? 1 : 0;
      --n;
      return LineResult::End;
    }
    if (target < 1 || target > n - 1) return LineResult::Error;
    const ItineraryStep& t = steps[target - 1];
    s = ItineraryStep{};
    CopyLoopTarget(s, t);
    s.nextStep = WORD(target - 1);
    s.reversing = reverses ? 1 : 0;
    return LineResult::End;
  }
  if (!k.section.empty() && first == k.section) {
    while (p < end && *p != '(') ++p;
    if (p >= end) return LineResult::Error;
    const std::string entryText(p + 1, end);
    const LONG from = ParseXY(entryText.c_str());
    int x1, y1, x2, y2;
    if (!CellOnGrid(from, x1, y1)) return LineResult::Error;
    const char* q = p + 1;
    while (q < end && !IsDigit(*q)) ++q;                                  // to the entry cell
    while (q < end && (IsBlank(*q) || *q == ',' || IsDigit(*q))) ++q;      // over it
    while (q < end && !IsDigit(*q)) ++q;                                  // to the exit cell
    if (q >= end) return LineResult::Error;
    const std::string tail(q, end);
    if (!CellOnGrid(ParseXY(tail.c_str()), x2, y2)) return LineResult::Error;
    ItineraryStep made{};
    const size_t trainAt = k.train.empty() ? std::string::npos : tail.find(k.train);
    if (trainAt != std::string::npos) {
      const char* r = tail.c_str() + trainAt + k.train.size();
      const char* rEnd = tail.c_str() + tail.size();
      long train = 0, label = 0;
      const bool anyTrain = Contains(tail.c_str(), rEnd, k.any);
      if (!anyTrain && !NextNumber(r, rEnd, train)) return LineResult::Error;
      if (!NextNumber(r, rEnd, label)) return LineResult::Error;
      if (train > MAX_TRAINS || label > 0x7FFF) return LineResult::Error;
      made.waitTrain = anyTrain ? 0 : BYTE(train);
      made.waitSectionLabel = SHORT(label);
    }
    const size_t eventAt = k.event.empty() ? std::string::npos : tail.find(k.event);
    if (eventAt != std::string::npos) {
      const char* r = tail.c_str() + eventAt;
      long event;
      if (!NextNumber(r, tail.c_str() + tail.size(), event) || event > 0x7FFF) return LineResult::Error;
      made.waitEvent = SHORT(event);
    }
    const size_t pauseAt = k.pause.empty() ? std::string::npos : tail.find(k.pause);
    if (pauseAt != std::string::npos) {
      const char* r = tail.c_str() + pauseAt;
      long seconds;
      if (!NextNumber(r, tail.c_str() + tail.size(), seconds)) return LineResult::Error;
      made.pauseMs = DWORD(seconds) * 1000;
    }
    made.reversing = Contains(tail.c_str(), tail.c_str() + tail.size(), k.reversing) ? 1 : 0;
    if (!StepFromSection(made, x1, y1, x2, y2)) return LineResult::Error;
    made.switchState = ITI_NO_SWITCH;
    made.nextStep = ITI_NO_LINK;
    s = made;
    const int cellCount = SectionTable[made.sectionId - 1].cellCount;
    total += cellCount;
    if (cellCount > 0) ++n;
    return LineResult::Stepped;
  }
  if ((!k.switchWord.empty() && first.find(k.switchWord) != std::string::npos) ||
      (!k.single.empty() && first.find(k.single) != std::string::npos)) {
    // the cell: from the first digit after the keyword
    while (p < end && !IsDigit(*p)) ++p;
    const std::string cellText(p, end);
    int x, y;
    if (!CellOnGrid(ParseXY(cellText.c_str()), x, y)) return LineResult::Error;
    ItineraryStep made{};
    made.switchState = GridCell(x, y).elementKind == EK_TURNOUT ? GridCell(x, y).state : ITI_NO_SWITCH;
    if (!StepFromSection(made, x, y, x, y)) return LineResult::Error;
    made.nextStep = ITI_NO_LINK;
    s = made;
    total += 1;
    ++n;
    return LineResult::Stepped;
  }
  return LineResult::Error;
}

}  // namespace

LONG ParseXY(const char* text) {
  const char* p = text;
  auto toDigit = [&]() -> bool {  // false at the line's end or after 256 characters
    int n = 0;
    while (*p && *p != '\n' && !IsDigit(*p)) {
      if (++n > SCAN_LIMIT) return false;
      ++p;
    }
    return *p && *p != '\n';
  };
  long x, y;
  if (!toDigit()) return -1;
  if (!ReadNumber(p, x) || x > 0x7FFF) return -1;
  if (!toDigit()) return -1;
  if (!ReadNumber(p, y) || y > 0xFFFF) return -1;
  return LONG(x << 16 | y);
}

int ParseItineraryText(const char* text, ItineraryRecord* scratch) {
  if (!scratch) return 0;
  std::memset(scratch, 0, sizeof(ItineraryRecord));
  const Keywords k;
  const char* p = text;
  // The header: its number must be the one shown, the rest of the line the name.
  bool letter = false;
  while (*p && !IsDigit(*p)) {
    if (*p == '\n' && letter) return -1;
    if (IsLetter(*p)) letter = true;
    ++p;
  }
  long number;
  if (!*p || !ReadNumber(p, number) || number != ShownItiNumber) return -1;
  while (IsLetter(*p) || IsDigit(*p)) ++p;
  while (*p && !IsLetter(*p) && !IsDigit(*p)) ++p;
  if (!*p) return -1;
  const char* nameEnd = p;
  while (*nameEnd && *nameEnd != '\n') ++nameEnd;
  while (nameEnd > p && IsBlank(nameEnd[-1])) --nameEnd;
  const size_t nameLength = size_t(nameEnd - p) < sizeof ParsedItiName - 1 ? size_t(nameEnd - p) : sizeof ParsedItiName - 1;
  std::memcpy(ParsedItiName, p, nameLength);
  ParsedItiName[nameLength] = 0;
  while (*p && *p != '\n') ++p;

  ItineraryStep* steps = ItiSteps(scratch);
  int n = 1, total = 0;
  ErrorItem = 1;
  bool looped = false;
  while (*p) {
    if (*p == '\n') ++p;
    const char* line = p;
    while (*p && *p != '\n') ++p;
    const char* end = p;
    if (end - line > ITI_LINE_LIMIT) return n;  // too long a line to be one of ours
    const char* q = line;
    while (q < end && IsBlank(*q)) ++q;
    if (q >= end) continue;
    if (!IsDigit(*q)) {
      if (q + 1 == end) break;  // one character alone ends the text
      continue;
    }
    long item;
    if (!ReadNumber(q, item)) return n;
    ErrorItem = int(item);
    const LineResult r = ParseStepLine(k, q, end, steps, n, total);
    if (r == LineResult::Error) return n;
    if (r == LineResult::End) {
      looped = true;
      break;
    }
  }
  if (!looped) return n;  // no loop line: the itinerary does not close
  scratch->slot = 0;
  scratch->stepCount = WORD(n);
  std::strcpy(scratch->name, "Not yet terminated Iti");
  scratch->valid = 1;
  scratch->totalCells = scratch->totalCellsCopy = WORD(total);
  return 0;
}

// ---- The clipboard ---------------------------------------------------------------------

namespace {

void SelectAll() {
  if (ItiEditControl) SendMessageA(ItiEditControl, EM_SETSEL, 0, -1);
}
void Deselect() {
  if (ItiEditControl) SendMessageA(ItiEditControl, EM_SETSEL, WPARAM(-1), 0);
}
void CopyAll() {
  SelectAll();
  if (ItiEditControl) SendMessageA(ItiEditControl, WM_COPY, 0, 0);
}
void ClearText() {
  if (ItiEditControl) SendMessageA(ItiEditControl, WM_SETTEXT, 0, LPARAM(""));
}
void ReleaseKeptText() {
  delete[] KeptText;
  KeptText = nullptr;
  KeptClipLength = 0;
}
void EmptyTheClipboard(HWND window) {
  if (OpenClipboard(window)) {
    EmptyClipboard();
    CloseClipboard();
  }
}

// The clipboard's text: 0, 1 when it cannot be opened, 2 when it holds no text.
// A block from another program need not end in a zero. With `empty` the clipboard
// is emptied after the reading.
int ReadClipboardText(HWND window, std::string& out, bool empty) {
  if (!OpenClipboard(window)) return 1;
  HANDLE data = GetClipboardData(CF_TEXT);
  const char* text = data ? static_cast<const char*>(GlobalLock(data)) : nullptr;
  if (!text) {
    CloseClipboard();
    return 2;
  }
  out.assign(text, strnlen(text, GlobalSize(data)));
  GlobalUnlock(data);
  if (empty) EmptyClipboard();
  CloseClipboard();
  return 0;
}

}  // namespace

char* GetClipboardText(HWND window, BOOL fold) {
  std::string copy;
  if (ReadClipboardText(window, copy, false)) {
    MsgBoxClipboard(IDS_NO_CLIPBOARD);
    return nullptr;
  }
  LastClipLength = int(copy.size()) + 1;
  char* out;
  if (fold) {
    out = FoldItiText(copy.c_str(), nullptr);
  } else {
    out = new (std::nothrow) char[copy.size() + FOLD_ROOM]();
    if (out)
      for (size_t i = 0, k = 0; i < copy.size(); ++i)
        if (copy[i] != '\r') out[k++] = copy[i];
  }
  if (!out) MsgBoxMemory(IDS_INSUFFICIENT_MEMORY);
  return out;
}

int ClipboardTextChanged(HWND window) {
  if (!KeptText) return 0;
  char* now = GetClipboardText(window, TRUE);
  if (!now) return 0;
  const int changed = LastClipLength != KeptClipLength || std::strcmp(now, KeptText) != 0;
  delete[] now;
  return changed;
}

void SetItiTxt(int slot) {
  if (slot < 0) {
    DebugPrintf("SetItiTxt: UNCOHERENT ITINERARY INDEX");
    MsgBoxFatal(IDS_ITI_NOT_VALID);
    return;
  }
  HWND owner = MainWindow;
  if (!OpenClipboard(owner)) {
    MsgBoxClipboard(IDS_NO_CLIPBOARD);
    return;
  }
  EmptyClipboard();
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, ITI_TEXT_SIZE);
  if (!block) {
    CloseClipboard();
    DebugPrintf("Memory error Clipboard (1)");
    MsgBoxMemory(IDS_INSUFFICIENT_MEMORY);
    return;
  }
  ShownSlot = slot;
  const ItineraryRecord* record = slot < MAX_ITINERARIES && ItineraryTable ? ItineraryTable[slot] : nullptr;
  if (!record || record->slot < 0) {
    GlobalFree(block);
    CloseClipboard();
    DebugPrintf("UNCOHERENT ITINERARY NUMBER for %s %d", record ? record->name : "", slot);
    MsgBoxFatal(IDS_ITI_NOT_VALID);
    return;
  }
  ShownItiNumber = record->slot + 1;
  char* text = static_cast<char*>(GlobalLock(block));
  const int length = BuildItineraryText(record, text, ITI_TEXT_SIZE);
  GlobalUnlock(block);
  if (length <= 0) {
    GlobalFree(block);
    CloseClipboard();
    if (length < 0) {
      DebugPrintf("Memory error Clipboard (2)");
      MsgBoxMemory(IDS_INSUFFICIENT_MEMORY);
    }
    return;
  }
  if (!SetClipboardData(CF_TEXT, block)) {
    GlobalFree(block);
    CloseClipboard();
    MsgBoxClipboard(IDS_NO_CLIPBOARD);
    return;
  }
  CloseClipboard();
  if (ItiEditWindow) SendMessageA(ItiEditWindow, WM_COMMAND, CMD_ITIEDIT_PASTE, 0);
  ReleaseKeptText();
  KeptText = GetClipboardText(owner, TRUE);
  KeptClipLength = LastClipLength;
  EmptyTheClipboard(owner);
}

int ParseItiTxt(HWND window) {
  if (!ItiEditScratch) return 0;
  std::string copy;
  if (const int failed = ReadClipboardText(window, copy, true)) {
    MsgBoxClipboard(IDS_NO_CLIPBOARD);
    return -failed;
  }
  char* folded = FoldItiText(copy.c_str(), nullptr);
  if (!folded) {
    DebugPrintf("Memory error Clipboard (8)");
    MsgBoxMemory(IDS_INSUFFICIENT_MEMORY);
    return -1;
  }
  const int result = ParseItineraryText(folded, ItiEditScratch);
  delete[] folded;
  return result;
}

void StoreEditedIti(int slot) {
  ItineraryRecord* record = ItineraryTable && slot >= 0 && slot < MAX_ITINERARIES ? ItineraryTable[slot] : nullptr;
  if (!ItiEditScratch || !record) return;
  ItiEditScratch->slot = record->slot;
  std::memset(ItiEditScratch->name, 0, ITI_NAME_SIZE);
  std::memcpy(ItiEditScratch->name, ParsedItiName, strnlen(ParsedItiName, ITI_NAME_SIZE - 1));
  ItiEditScratch->valid = 1;
  CopyItiRecord(record, ItiEditScratch);
}

int SaveEditedIti(HWND window) {
  if (!window || !ItiEditControl) return 0;
  CopyAll();
  if (!ItiEditScratch) {
    ItiEditScratch = AllocItiRecord(ITI_STEPS);
    if (!ItiEditScratch) {
      DebugPrintf("Memory error Itin (13)");
      MsgBoxMemory(IDS_INSUFFICIENT_MEMORY);
      return 1;
    }
  }
  auto refused = [&](int element, int item) { return MsgBoxElementError(window, IDS_ITI_EDIT, element, item) == IDCANCEL ? 1 : 0; };
  int result = ParseItiTxt(window);
  if (result != 0) {
    if (result < 0) result = ErrorItem = 0;
    Deselect();
    return refused(result, ErrorItem);
  }
  if (ItiEditScratch->stepCount < 3) {
    Deselect();
    return refused(32000, 0);
  }
  if (!CheckItinerary(ItiEditScratch, 1)) {
    Deselect();
    return refused(ItiErrorStep, 0);
  }
  StoreEditedIti(CurrentIti);
  Deselect();
  return 1;
}

// ---- The window ---------------------------------------------------------------------------

HWND OpenItiEditBox(HINSTANCE instance, HWND parent) {
  if (ItiEditWindow) {  // one editor at a time: the open one shows the next itinerary
    ClearText();
    return ItiEditWindow;
  }
  FreeItiEditScratch();
  HWND box = CreateDialogParamA(instance, "ITIEDITBOX", parent, ItiEditBoxProc, 0);
  if (!box) return nullptr;
  if (parent) EnableWindow(parent, FALSE);
  return box;
}

void ItiEditMenuState(HMENU menu) {
  auto enable = [&](UINT id, bool on) { EnableMenuItem(menu, id, MF_BYCOMMAND | (on ? MF_ENABLED : MF_GRAYED)); };
  DWORD from = 0, to = 0;
  if (ItiEditControl) SendMessageA(ItiEditControl, EM_GETSEL, WPARAM(&from), LPARAM(&to));
  const bool selection = from != to;
  enable(CMD_ITIEDIT_PASTE, IsClipboardFormatAvailable(CF_TEXT) || IsClipboardFormatAvailable(CF_OEMTEXT));
  enable(CMD_ITIEDIT_UNDO, ItiEditControl && SendMessageA(ItiEditControl, EM_CANUNDO, 0, 0));
  enable(CMD_ITIEDIT_CUT, selection);
  enable(CMD_ITIEDIT_COPY, selection);
  enable(CMD_ITIEDIT_DELETE, selection);
}

char* BuildItiPrintText(HWND window) {
  std::string body;
  if (const int failed = ReadClipboardText(window, body, false)) {
    DebugPrintf(failed == 1 ? "Clipboard error (a)" : "Clipboard error (c)");
    MsgBoxClipboard(IDS_NO_CLIPBOARD);
    return nullptr;
  }
  const std::string name = FileNamePart(LayoutFileName);
  const std::string all = name + "\r\n" + std::string(name.size(), '+') + "\r\n \r\n" + body;
  char* out = new (std::nothrow) char[body.size() + 1024 + name.size() * 2]();
  if (!out) {
    DebugPrintf("Memory error Clipboard (1)");
    MsgBoxMemory(IDS_INSUFFICIENT_MEMORY);
    return nullptr;
  }
  std::memcpy(out, all.c_str(), all.size() + 1);
  return out;
}

void ItiEditCommand(HWND window, WORD id) {
  auto edit = [](UINT message) {
    if (ItiEditControl) SendMessageA(ItiEditControl, message, 0, 0);
  };
  switch (id) {
    case CMD_ITIEDIT_SAVE:
      if (SaveEditedIti(window) == 1) {
        ClearText();
        SetItiTxt(ShownSlot);
      }
      break;
    case CMD_ITIEDIT_SAVE_EXIT:
      if (SaveEditedIti(window) == 1) DestroyWindow(window);
      break;
    case CMD_ITIEDIT_EXIT: PostMessageA(window, WM_CLOSE, 0, 0); break;
    case CMD_ITIEDIT_RELOAD:
      ClearText();
      SetItiTxt(ShownSlot);
      break;
    case CMD_ITIEDIT_UNDO: edit(EM_UNDO); break;
    case CMD_ITIEDIT_CUT: edit(WM_CUT); break;
    case CMD_ITIEDIT_COPY: edit(WM_COPY); break;
    case CMD_ITIEDIT_PASTE: edit(WM_PASTE); break;
    case CMD_ITIEDIT_DELETE: edit(WM_CLEAR); break;
    case CMD_ITIEDIT_SELECT_ALL: CopyAll(); break;
    case CMD_PRINT: {
      CopyAll();
      Deselect();
      char* text = BuildItiPrintText(window);
      if (text && ChoosePrinter(window)) PrintTextReport(window, text);
      delete[] text;
      break;
    }
    default: break;
  }
}

INT_PTR CALLBACK ItiEditBoxProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_INITDIALOG: {
      ItiEditWindow = window;
      ItiEditControl = GetDlgItem(window, ITIEDIT_TEXT);
      RECT client;
      GetClientRect(window, &client);
      if (ItiEditControl) MoveWindow(ItiEditControl, 0, 0, client.right, client.bottom, TRUE);
      ShowWindow(window, SW_SHOW);
      if (ItiEditControl) SetFocus(ItiEditControl);
      return FALSE;
    }
    case WM_SETFOCUS:
    case WM_ACTIVATE:
      if (ItiEditControl && (message == WM_SETFOCUS || LOWORD(wParam) != WA_INACTIVE)) SetFocus(ItiEditControl);
      return FALSE;
    case WM_SIZE:
      if (ItiEditControl) MoveWindow(ItiEditControl, 0, 0, LOWORD(lParam), HIWORD(lParam), TRUE);
      return FALSE;
    case WM_CLOSE:
      CopyAll();
      Deselect();
      if (ClipboardTextChanged(window) && MsgBoxYesNo(IDS_ASK_SAVE_ITI) == IDYES) SaveEditedIti(window);
      ReleaseKeptText();
      CloseClipboard();
      DestroyWindow(window);
      return TRUE;
    case WM_DESTROY:
      if (MainWindow) {
        EnableWindow(MainWindow, TRUE);
        SetFocus(MainWindow);
      }
      ItiEditWindow = nullptr;
      ItiEditControl = nullptr;
      return TRUE;
    case WM_INITMENUPOPUP:
      if (GetMenu(window) && HMENU(wParam) != GetSystemMenu(window, FALSE)) ItiEditMenuState(HMENU(wParam));
      return TRUE;
    case WM_COMMAND:
      ItiEditCommand(window, LOWORD(wParam));
      return TRUE;
    default: return FALSE;
  }
}
