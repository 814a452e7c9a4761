// The layout file reader: every version's body, the optional chunks in their
// order, the checks of everything read, and the rebuilding afterwards.
#include "model/layout_reader.h"

#include "model/layout_file.h"
#include "model/layout_stream.h"
#include "model/roster.h"
#include "model/running_state.h"
#include "model/sections.h"
#include "model/tables.h"
#include "resources/ids.h"

#include <initializer_list>
#include <initializer_list>
#include <cstdio>
#include <cstring>
#include <string>

// Turns a stored layout into the global grid, section table and settings. LoadLayoutFile picks the
// path, and ReadLayoutFileAt opens the stream, tells the version from the magic, lets one of two
// body readers fill the grid and sections, then has ReadChunks take the optional chunks. Results
// go straight into globals such as LayoutGrid, SectionTable and LayoutPath, so a load that fails
// halfway leaves them partly replaced. The order matters: the version must be set before a body is
// read, the grid before the sections that are checked against it, and the chunks before the view
// is fitted. Negative results travel up, while missing bytes are noted in StreamError.
BOOL LayoutFileGiven = FALSE;
BOOL ConnectionAtSave = FALSE;
char LayoutDriverName[128] = "undef";
int ViewExtentWidth = 320;
int ViewExtentHeight = 320;
int BackgroundBmpWidth = 0;
int BackgroundBmpHeight = 0;

// Each side grows on its own and never shrinks: 320 x 320 with a 500 x 200 picture becomes 500 x
// 320. ReadChunks sets the starting size again for each file.
void GrowViewExtent(int width, int height) {
  if (width > ViewExtentWidth) ViewExtentWidth = width;
  if (height > ViewExtentHeight) ViewExtentHeight = height;
}

namespace {

// 1.0: the file's number of each rebuilt section, section n at n - 1.
SHORT SectionIdList[MAX_SECTIONS];

// Once a byte is missing, this and R16 set StreamError and return 0 until it is cleared. A caller
// can therefore read a whole record first and check the flag afterwards.
int R8(HANDLE f) { return StreamReadU8(f); }
int R16(HANDLE f) { return StreamReadU16(f); }

void CopyText(char* to, const char* from, size_t size) { CopyLayoutText(to, from, size); }

// Both body readers pass LayoutPath itself, so the first test avoids copying a buffer onto itself.
// StreamError is cleared here so that the body starts with a clean flag.
void NameLayout(const char* path) {
  if (path != LayoutPath) CopyText(LayoutPath, path, sizeof LayoutPath);
  CopyText(LayoutFileName, LayoutNameOf(path), sizeof LayoutFileName);
  StreamError = FALSE;
}

bool SamePath(const char* a, const char* b) { return lstrcmpiA(a, b) == 0; }

// The working configuration rebuilt from the master, then the roster and
// the parameters read again.
void ConfigurationFromMaster() {
  // The refresh writes the working file: never when it is the master itself.
  if (SamePath(WorkIniPath, MainIniPath) || !RefreshLocalIni(MainIniPath, WorkIniPath))
    CopyText(WorkIniPath, MainIniPath, sizeof WorkIniPath);
  ReloadAllTrains();
  ReadParameters();
}

// Appends to data rather than replacing it, so callers pass an empty string. An empty file still
// counts as loaded.
bool LoadWhole(const char* path, std::string& data) {
  HANDLE f = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (f == INVALID_HANDLE_VALUE) return false;
  char buffer[4096];
  DWORD got = 0;
  while (ReadFile(f, buffer, sizeof buffer, &got, nullptr) && got > 0) data.append(buffer, got);
  CloseHandle(f);
  return true;
}

// CREATE_ALWAYS empties an existing file before the write, so a failure can leave it empty or
// short. CloseHandle stands first in the result so that the handle is closed even when the write
// failed.
bool StoreWhole(const char* path, const std::string& data) {
  HANDLE f = CreateFileA(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (f == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  bool ok = data.empty() || (WriteFile(f, data.data(), DWORD(data.size()), &written, nullptr) && written == data.size());
  return CloseHandle(f) && ok;
}

// "TRPA": the layout's configuration text becomes the working file, from its
// [PARAMETERS] section on.
void ReadConfigurationText(HANDLE file) {
  // The count is of bytes as stored, before line ends are widened. With 0 the working file, the
  // trains and the parameters all stay as they are.
  int n = R16(file);
  if (n == 0) return;
  EnsureMainIni(MainIniPath);
  std::string text;
  for (int i = 0; i < n; i++) {
    int c = R8(file);
    if (StreamError) break;  // a text cut short ends where the body does
    // A stored line feed becomes CR LF, so the working file can be longer than n.
    if (c == '\n') text += '\r';
    text += char(c);
  }
  // The master configuration never takes a layout's text.
  bool created = !SamePath(WorkIniPath, MainIniPath) && StoreWhole(WorkIniPath, text);
  if (created) {
    // The driver is read before the cut below, which drops whatever stands ahead of [PARAMETERS],
    // a [DLL] section included.
    GetPrivateProfileStringA("DLL", "CTRLCOM", "undef", LayoutDriverName, 128, WorkIniPath);
    if (lstrcmpiA(LayoutDriverName, "kblk_32m.dll") == 0) CopyText(LayoutDriverName, "kblk_32n.dll", 128);
    // A null value deletes the key. The call with three nulls then flushes Windows' cached copy of
    // the file, so that LoadWhole reads the text with the key already gone.
    WritePrivateProfileStringA("DLL", "CTRLLANG", nullptr, WorkIniPath);
    WritePrivateProfileStringA(nullptr, nullptr, nullptr, WorkIniPath);
    std::string whole;
    if (LoadWhole(WorkIniPath, whole)) {
      size_t at = whole.find("[PARAMETERS]");
      // The length tested is that of the whole text, not of the part kept: above 63999 bytes the
      // working file is left empty. A text without [PARAMETERS] is not cut.
      if (at != std::string::npos) StoreWhole(WorkIniPath, whole.size() > 63999 ? std::string() : whole.substr(at));
    }
  }
  ReloadAllTrains();
  ReadParameters();
}

// Cells start from the template, then lose their sections, trains and marks. Since ReadGrid and
// ReadLayoutBody10 skip cells of type 0, those cells keep exactly what is set here.
void ResetGrid() {
  for (LayoutCell& c : LayoutGrid) {
    c = ElementTemplateCell;
    c.sectionId = c.sectionId2 = 0;
    c.trainA = c.trainB = 0;
    c.gradeMark = c.visitMark = 0;
    c.polarity = c.reserved = c.shadeMark = c.routeMark = c.relayState = 0;
  }
}

// A cell's number label and the horn numbers in use; false for a horn label
// beyond the horn table.
bool FinishCell(LayoutCell& c) {
  // Label 0 means no label, so a stored position or rotation for it is dropped.
  if (c.label == 0) {
    c.labelX = c.labelY = 0;
    c.labelRotation = 0;
  }
  // A labelled turnout never keeps state 0: it starts in state 1.
  if (c.elementKind == EK_TURNOUT && c.state == 0 && c.label) c.state = 1;
  if (c.elementKind == EK_HORN && c.label) {
    if (c.label > HORN_NUMBERS) return false;
    // Horn n sits at index n - 1, so label 3 fills entry 2. The range test before it keeps the
    // index inside the table.
    HornNumberTable[c.label - 1] = c.label;
  }
  return true;
}

// The reads follow the file's order, 28 bytes after the type byte. Values that are not wanted must
// still be read, or all later fields would shift.
bool ReadCell(LayoutCell& c, int type, HANDLE f) {
  // An unknown type becomes 0, but its 28 bytes are still consumed, so the next cell is read from
  // the right place. The kind is worked out from the type, and the stored kind at the end is
  // dropped.
  c.elementType = BYTE(type >= ELEMENT_TYPES ? 0 : type);
  c.elementKind = GetElemKind(c.elementType);
  c.polarity = BYTE(R8(f));
  c.reserved = BYTE(R8(f));
  c.sectionId2 = SHORT(R16(f));
  // The mask keeps the orientation within 0 to 3, and the remainder below keeps the state within 0
  // to 2: a stored state of 5 becomes 2.
  c.orientation = BYTE(R8(f) & 3);
  c.state = BYTE(R8(f) % 3);
  R8(f);  // trainA
  c.label = BYTE(R8(f));
  c.gradeB = BYTE(R8(f));
  c.labelX = WORD(R16(f));
  c.labelY = WORD(R16(f));
  c.labelRotation = BYTE(R8(f));
  c.sectionId = SHORT(R16(f));
  c.gradeA = BYTE(R8(f));
  R8(f);  // trainB
  c.secondaryCell = BYTE(R8(f));
  c.shadeMark = BYTE(R8(f));
  c.address = WORD(R16(f));
  c.secondAddress = WORD(R16(f));
  c.commandLetter = BYTE(R8(f));
  c.controlFlags = BYTE(R8(f));
  c.relayState = BYTE(R8(f));
  R8(f);  // elementKind
  return FinishCell(c);
}

// The grid of 1.4 to 1.8: a stored size beyond the grid is read cell by
// cell and the cells outside it dropped.
int ReadGrid(HANDLE file) {
  // Cells are stored column by column, and a type of 0 stands alone with no fields after it. In a
  // file cut short the remaining types read as 0, so the loops still end.
  int w = R8(file), h = R8(file);
  ResetGrid();
  LayoutCell scratch;
  for (int x = 0; x < w; x++)
    for (int y = 0; y < h; y++) {
      int type = R8(file);
      if (type == 0) continue;
      bool inside = x < GRID_COLUMNS && y < GRID_ROWS;
      LayoutCell& c = inside ? GridCell(x, y) : scratch;
      // Cells outside the grid go to scratch but pass the same check, so a horn label out of range
      // there refuses the file too.
      if (!ReadCell(c, type, file)) return LOAD_INCOHERENT;
    }
  GridWidth = BYTE(w > GRID_COLUMNS ? GRID_COLUMNS : w);
  GridHeight = BYTE(h > GRID_ROWS ? GRID_ROWS : h);
  return 0;
}

bool CellOrNone(int x, int y) { return x < GRID_COLUMNS && y < GRID_ROWS; }
bool SideOrNone(int side) { return side <= 3 || side == NO_EXIT; }

int ReadSections(HANDLE file) {
  char tag[4];
  for (char& c : tag) c = char(StreamReadByte(file));
  // This -1 has the same value as LOAD_CANNOT_OPEN, but ReadLayoutFileAt turns it into
  // LOAD_INCOHERENT before a caller sees it.
  if (memcmp(tag, "SECT", 4) != 0) return -1;
  std::memset(SectionTable, 0, sizeof SectionTable);
  int count = R16(file);
  // Checked before the loop, which writes one table record per count.
  if (count > MAX_SECTIONS) return LOAD_INCOHERENT;
  SectionCount = count;
  for (int i = 0; i < count; i++) {
    SectionRecord& s = SectionTable[i];
    int position = R16(file);
    s.sectionId = WORD(R16(file));
    // Records must come in order and without gaps: the third one holds position 2 and section 3.
    // Code elsewhere here finds section n at SectionTable[n - 1], which rests on this.
    if (StreamError || position != i || s.sectionId != position + 1) return LOAD_INCOHERENT;
    s.cellCount = WORD(R16(file));
    s.length = WORD(R16(file));
    s.labelX = WORD(R16(file));
    s.labelY = WORD(R16(file));
    // The 22 one-byte fields in file order, after six 16-bit values, which makes 34 bytes a
    // record. Reordering this list changes how files are read.
    BYTE* bytes[] = {&s.polStartX, &s.polStartY, &s.polEndX,  &s.polEndY,  &s.polStartSide, &s.polEndSide,
                     &s.label,     &s.labelRotation, &s.maxSpeed10, &s.reservedBy, &s.reservedBy2, &s.occupiedBy,
                     &s.endAX,     &s.endAY,     &s.endBX,    &s.endBY,    &s.restoreMark, &s.endASide,
                     &s.endBSide,  &s.sectFlags, &s.sectKind, (BYTE*)&s.electricBlock};
    for (BYTE* b : bytes) *b = BYTE(R8(file));
    // Coordinates may be used as grid positions later, so they must lie inside the grid. A side is
    // 0 to 3, or NO_EXIT for none.
    if (!CellOrNone(s.polStartX, s.polStartY) || !CellOrNone(s.polEndX, s.polEndY) ||
        !CellOrNone(s.endAX, s.endAY) || !CellOrNone(s.endBX, s.endBY) || !SideOrNone(s.polStartSide) ||
        !SideOrNone(s.polEndSide) || !SideOrNone(s.endASide) || !SideOrNone(s.endBSide))
      return LOAD_INCOHERENT;
  }
  // Every cell's section numbers name sections of the table.
  for (const LayoutCell& c : LayoutGrid)
    if (c.sectionId < 0 || c.sectionId > count || c.sectionId2 < 0 || c.sectionId2 > count) return LOAD_INCOHERENT;
  return 0;
}

}  // namespace

// Reads the bodies of all versions but 1.0, and LayoutReadVersion must already be set. Only
// LAYOUT_V18 has a packed body that may open with configuration text; for the others the
// configuration comes from the master.
int ReadLayoutBody(HANDLE file) {
  NameLayout(LayoutPath);
  if (LayoutReadVersion != LAYOUT_V18) {
    ConfigurationFromMaster();
  } else {
    SetStreamPacked(file);
    char tag[4];
    for (char& c : tag) c = char(StreamReadByte(file));
    // The packed body is loaded by the first read, so a refusal can be seen only after the tag has
    // been asked for.
    if (LayoutStream.bodyRefused) return LOAD_INCOHERENT;
    if (memcmp(tag, "TRPA", 4) != 0) {
      // Without "TRPA" the four bytes already belong to the grid, its width and height first, so
      // they are given back before ReadGrid.
      RewindStreamBody();
      ConfigurationFromMaster();
    } else {
      ReadConfigurationText(file);
    }
  }
  // The grid must come first, because ReadSections checks the section numbers of its cells.
  int grid = ReadGrid(file);
  if (grid < 0) return grid;
  return ReadSections(file);
}

// Depends on the list that ReadLayoutBody10 fills: if entry 4 holds 12, the old number 12 gives 5.
// With duplicates the first entry wins.
int SectIndexOfId(int oldNumber) {
  if (oldNumber == 0) return 0;
  for (int i = 0; i < SectionCount && i < MAX_SECTIONS; i++)
    if (SectionIdList[i] == oldNumber) return i + 1;
  return 0;
}

namespace {

// What a 1.0 cell says of its section, until the sections are rebuilt.
struct OldSectionAttributes {
  BYTE cellCount;
  BYTE maxSpeed;
  WORD length;
};

// Only cells of these types pass on their cell count, length, speed and label when
// ReadLayoutBody10 fills the rebuilt sections.
bool CarriesSectionAttributes(BYTE type) {
  return type == ET_STRAIGHT || type == ET_CURVE || type == ET_LEVEL_CROSSING || type == ET_LEVEL_CROSSING_DOUBLE ||
         type == ET_LEVEL_CROSSING_MIDDLE;
}

// A 1.0 cell has 27 bytes after its type, in an order close to ReadCell's. Where later versions
// keep other fields, it holds section values, which go to the attributes.
bool ReadCell10(LayoutCell& c, OldSectionAttributes& a, int type, HANDLE f) {
  c.elementType = BYTE(type >= ELEMENT_TYPES ? 0 : type);
  a.cellCount = BYTE(R8(f));
  R8(f);
  c.sectionId2 = SHORT(R16(f));
  int orientation = R8(f);
  // A shared crossing is turned one step further than stored, with 3 wrapping round to 0.
  c.orientation = BYTE((c.elementType == ET_CROSSING_SHARED ? orientation + 1 : orientation) % 4);
  c.state = BYTE(R8(f) % 3);
  R8(f);
  c.label = BYTE(R8(f));
  c.gradeB = BYTE(R8(f));
  c.labelX = WORD(R16(f));
  c.labelY = WORD(R16(f));
  c.labelRotation = BYTE(R8(f));
  c.sectionId = SHORT(R16(f));
  c.gradeA = BYTE(R8(f));
  int speed = R8(f);
  // The two limits differ: a speed above 31 is held at 31, while a length above 999 is replaced by
  // 1.
  a.maxSpeed = BYTE(speed > 31 ? 31 : speed);
  int length = R16(f);
  a.length = WORD(length > 999 ? 1 : length);
  c.address = WORD(R16(f));
  c.secondAddress = WORD(R16(f));
  R8(f);
  c.controlFlags = BYTE(R8(f));
  c.relayState = BYTE(R8(f));
  // The 1.0 cell supplies no command letter, so each one gets 'B'.
  c.commandLetter = 'B';
  c.elementKind = GetElemKind(c.elementType);
  // Only these two types keep a second section; a number stored for another type is dropped.
  if (c.elementType != ET_CROSSING_SHARED && c.elementType != ET_DOUBLE_CURVE) c.sectionId2 = 0;
  return FinishCell(c);
}

}  // namespace

int ReadLayoutBody10(HANDLE file) {
  NameLayout(LayoutPath);
  int w = R8(file), h = R8(file);
  // Unlike ReadGrid, which drops outside cells, this refuses a grid that is too large. The
  // attribute index below depends on that.
  if (w > GRID_COLUMNS || h > GRID_ROWS) return LOAD_INCOHERENT;
  ResetGrid();
  // Indexed by x * GRID_ROWS + y. The matching loop further down uses one index for this table and
  // the grid, so both must keep the same cell order.
  static OldSectionAttributes attributes[GRID_CELLS];
  std::memset(attributes, 0, sizeof attributes);
  for (int x = 0; x < w; x++)
    for (int y = 0; y < h; y++) {
      int type = R8(file);
      if (type == 0) continue;
      if (!ReadCell10(GridCell(x, y), attributes[x * GRID_ROWS + y], type, file)) return LOAD_INCOHERENT;
    }
  GridWidth = BYTE(w);
  GridHeight = BYTE(h);
  LayoutCell* copy = static_cast<LayoutCell*>(AllocTableBlock(sizeof LayoutGrid));
  if (!copy) {
    TracePrintf("Table memory allocation failure) (1) ");
    return LOAD_NO_MEMORY;
  }
  // The copy keeps the file's section numbers, since the grid's own are zeroed next and then given
  // anew by BuildSectList. Each way out from here on must free it.
  std::memcpy(copy, LayoutGrid, sizeof LayoutGrid);
  for (LayoutCell& c : LayoutGrid) c.sectionId = c.sectionId2 = 0;
  std::memset(SectionIdList, 0, sizeof SectionIdList);
  std::memset(SectionTable, 0, sizeof SectionTable);
  SectionCount = 0;
  int built = BuildSectList(FALSE);
  if (built != BUILD_OK) {
    FreeTableBlock(copy);
    if (built == BUILD_NO_MEMORY) TracePrintf("Table memory allocation failure) (2) ");
    return LOAD_INCOHERENT;
  }
  // Pairs old and new numbers cell by cell: a cell that was in section 12 and is now in section 5
  // puts 12 in SectionIdList[4]. If several cells of a section disagree, the last one wins.
  for (int i = 0; i < GRID_CELLS; i++) {
    const LayoutCell& old = copy[i];
    const LayoutCell& now = LayoutGrid[i];
    if (old.elementType == 0 || old.elementType == ET_INDEP_DEVICE || old.sectionId == 0) continue;
    if (now.sectionId >= 1 && now.sectionId <= SectionCount) {
      SectionRecord& s = SectionTable[now.sectionId - 1];
      SectionIdList[now.sectionId - 1] = old.sectionId;
      s.electricBlock = -1;
      if (CarriesSectionAttributes(old.elementType)) {
        const OldSectionAttributes& a = attributes[i];
        s.cellCount = a.cellCount;
        s.length = a.length;
        s.maxSpeed10 = a.maxSpeed;
        // An unlabelled cell leaves the label alone, so it cannot wipe one taken from an earlier
        // cell of the section.
        if (old.label) {
          s.label = old.label;
          s.labelX = old.labelX;
          s.labelY = old.labelY;
          s.labelRotation = old.labelRotation;
        }
      }
    }
    if (old.sectionId2 && now.sectionId2 >= 1 && now.sectionId2 <= SectionCount)
      SectionIdList[now.sectionId2 - 1] = old.sectionId2;
  }
  FreeTableBlock(copy);
  return 0;
}

namespace {

// The chunks after the sections, in the order the reader expects them.
enum Chunk { ITIN, OPOS, PPOS, DPOS, FLAG, DYNA, SYNC, CHUNKS };
// Indexed by Chunk, so both lists must keep the same order.
const char* const ChunkTags[CHUNKS] = {"ITIN", "OPOS", "PPOS", "DPOS", "FLAG", "DYNA", "SYNC"};

// The tag in hand: four bytes, or fewer at the end of the body.
struct Tag {
  char text[4];
  bool whole;
};

// Uses StreamReadByte, so running out of body does not set StreamError: the optional chunks may
// simply end here. A short tag is marked as not whole and matches nothing.
Tag ReadTag(HANDLE file) {
  Tag t{};
  t.whole = true;
  for (char& c : t.text) {
    int b = StreamReadByte(file);
    if (b < 0) t.whole = false;
    c = char(b < 0 ? 0 : b);
  }
  return t;
}

bool Is(const Tag& t, Chunk chunk) { return t.whole && memcmp(t.text, ChunkTags[chunk], 4) == 0; }

// A chunk no module above codes: its neutral reading.
int ReadNeutral(Chunk chunk, HANDLE file) {
  switch (chunk) {
    // The two values are read only to move past them.
    case OPOS:
      R16(file);
      R16(file);
      return 0;
    case FLAG: {
      BYTE flags[FILE_FLAG_BYTES];
      for (BYTE& b : flags) b = BYTE(R8(file));
      ReservedFlagA = flags[6];
      ReservedFlagB = flags[11];
      // Low byte first: 0x34 then 0x12 gives 0x1234.
      BackgroundId = PreviousBackgroundId = WORD(flags[12] | flags[13] << 8);
      return 0;
    }
    default:
      return LOAD_INCOHERENT;  // its content cannot be told from the rest
  }
}

int ReadChunk(Chunk chunk, const LayoutChunkCodec& codec, HANDLE file) {
  return codec.read ? codec.read(file) : ReadNeutral(chunk, file);
}

const LayoutChunkCodec& CodecOf(Chunk chunk) {
  LayoutFileCalls& h = LayoutFileHooks;
  switch (chunk) {
    case ITIN: return h.itineraries;
    case OPOS: return h.powerSwitch;
    case PPOS: return h.throttles;
    case DPOS: return h.panels;
    case FLAG: return h.modes;
    default: return h.detectors;
  }
}

void FolderOfLayout(const char* path) {
  char folder[PathSize] = "";
  const char* slash = nullptr;
  // Ends on the last separator of either kind.
  for (const char* p = path; *p; p++)
    if (*p == '\\' || *p == '/') slash = p;
  if (slash) {
    CopyText(folder, path, size_t(slash - path + 2) < sizeof folder ? size_t(slash - path + 2) : sizeof folder);
  } else if (path[0] && path[1] == ':') {
    // A drive letter without a separator, as in D:a.dav, gives the root D:\.
    snprintf(folder, sizeof folder, "%c:\\", path[0]);
  }
  CopyText(FileDialogFolder, folder, sizeof FileDialogFolder);
  // A bare file name only empties the dialog folder; the registry value and LayoutDir keep their
  // earlier contents.
  if (!*folder) return;
  HKEY key;
  if (RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\ZQ\\Kolvane", 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr) ==
      ERROR_SUCCESS) {
    RegSetValueExA(key, "dav_path", 0, REG_SZ, (const BYTE*)folder, DWORD(strlen(folder) + 1));
    RegCloseKey(key);
  }
  size_t n = strlen(folder);
  // Only LayoutDir loses the trailing separator; the dialog folder and the registry value were
  // stored with it. A path that is a single separator is kept.
  if (n > 1 && (folder[n - 1] == '\\' || folder[n - 1] == '/')) folder[n - 1] = 0;
  CopyText(LayoutDir, folder, sizeof LayoutDir);
}

// The index of the matching magic is the version number, so LayoutMagic must follow the order of
// the version constants. Missing bytes are compared as zeros.
int ReadVersion(HANDLE file) {
  char magic[LAYOUT_MAGIC_LENGTH];
  for (char& c : magic) {
    int b = StreamReadByte(file);
    c = char(b < 0 ? 0 : b);
  }
  for (int v = 0; v < LAYOUT_VERSIONS; v++)
    if (memcmp(magic, LayoutMagic[v], LAYOUT_MAGIC_LENGTH) == 0) return v;
  return -1;
}

void BackgroundPicture(HWND window) {
  char path[PathSize + 8];
  HANDLE picture = INVALID_HANDLE_VALUE;
  for (const char* extension : {".BMP", ".bmp"}) {
    LayoutPicturePath(path, sizeof path, extension);
    picture = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (picture != INVALID_HANDLE_VALUE) break;
  }
  // The menu entry is enabled whenever the picture file can be opened, even if it is not the
  // chosen background.
  HMENU menu = window ? GetMenu(window) : nullptr;
  if (picture == INVALID_HANDLE_VALUE) {
    if (menu) EnableMenuItem(menu, BG_LAYOUT_PICTURE, MF_BYCOMMAND | MF_GRAYED);
    return;
  }
  if (menu) EnableMenuItem(menu, BG_LAYOUT_PICTURE, MF_BYCOMMAND | MF_ENABLED);
  if (BackgroundId == BG_LAYOUT_PICTURE) {
    // The bitmap is loaded only so that LoadBackgroundBmp sets the picture's size, and is then
    // deleted.
    HBITMAP bitmap = LoadBackgroundBmp(window, picture);
    if (bitmap) {
      GrowViewExtent(BackgroundBmpWidth, BackgroundBmpHeight);
      DeleteObject(bitmap);
    }
  }
  CloseHandle(picture);
}

void FitView(HWND window, bool dynaFailed) {
  int w = ViewExtentWidth, h = ViewExtentHeight;
  if (!dynaFailed && LayoutFileHooks.GetLayoutExtent) LayoutFileHooks.GetLayoutExtent(&w, &h);
  // Rounds up, so one pixel beyond a whole number of cells takes another cell. The grid may only
  // grow here, up to its limits, and the cap comes before the cast to BYTE.
  int cw = (w + CELL_PIXELS - 1) / CELL_PIXELS, ch = (h + CELL_PIXELS - 1) / CELL_PIXELS;
  if (cw > GridWidth) GridWidth = BYTE(cw > GRID_COLUMNS ? GRID_COLUMNS : cw);
  if (ch > GridHeight) GridHeight = BYTE(ch > GRID_ROWS ? GRID_ROWS : ch);
  if (LayoutFileHooks.ResetScroll) LayoutFileHooks.ResetScroll();
  if (LayoutFileHooks.FitLayoutWindow)
    LayoutFileHooks.FitLayoutWindow(window, GridWidth * CELL_PIXELS, GridHeight * CELL_PIXELS);
}

// Chunks 4 to 10 and the rebuilding between them; 0 or a negative result.
int ReadChunks(HANDLE file, HWND window) {
  LayoutFileCalls& h = LayoutFileHooks;
  if (h.ReleaseAllItineraries) h.ReleaseAllItineraries();
  ViewExtentWidth = ViewExtentHeight = 320;
  Tag tag = ReadTag(file);
  bool contextTaken = true;
  // One pass with one tag in hand. If the first tag is "PPOS", ITIN and OPOS are passed over, PPOS
  // is read, and the next tag is compared from DPOS on. A tag out of order therefore matches
  // nothing more and ends the reading of chunks.
  for (int chunk = ITIN; chunk <= FLAG; chunk++) {
    if (!Is(tag, Chunk(chunk))) continue;
    if (chunk == FLAG && !Parameters.ContextLoad) {
      contextTaken = false;  // its bytes stay: neither "DYNA" nor "SYNC" follows
      break;
    }
    int result = ReadChunk(Chunk(chunk), CodecOf(Chunk(chunk)), file);
    if (result < 0) return result;
    tag = ReadTag(file);
  }
  if (h.SwitchDriverForLayout) h.SwitchDriverForLayout(ConnectionAtSave);
  if (h.BuildDevLists) h.BuildDevLists();
  // Sections are built again from the grid before the itineraries are checked and before the
  // trains of "DYNA" are read.
  BuildSectList(FALSE);
  if (h.CheckAllItineraries) h.CheckAllItineraries(0, LayoutReadVersion >= LAYOUT_V16);
  bool dynaFailed = false;
  if (contextTaken && Is(tag, DYNA)) {
    int count = R8(file);
    // A count above 0 is stored twice and both must agree: 3, 3 passes and 3, 4 is refused. A
    // count of 0 has no second byte.
    if (count && R8(file) != count) return LOAD_INCOHERENT;
    if (StreamError) return LOAD_INCOHERENT;
    if (count && !ReadDynaChunk(file, count)) {
      // Trains that cannot be placed cost a warning, not the load. FitView then leaves out
      // GetLayoutExtent and uses the extent gathered so far.
      dynaFailed = true;
      if (h.MsgBoxWarning) h.MsgBoxWarning(IDS_TRAINS_DONT_FIT);
    }
    tag = ReadTag(file);
  }
  if (contextTaken && Is(tag, SYNC)) {
    int result = ReadChunk(SYNC, h.detectors, file);
    if (result < 0) return result;
  }
  // Must follow the chunks, as "FLAG" can set BackgroundId, and precede FitView, as the picture
  // can enlarge the extent.
  BackgroundPicture(window);
  FitView(window, dynaFailed);
  return 0;
}

}  // namespace

int ReadLayoutFileAt(const char* path, HWND window) {
  char opened[PathSize];
  // A private copy, so that path may point at one of the global buffers written below.
  CopyText(opened, path, sizeof opened);
  CopyText(LayoutPath, opened, sizeof LayoutPath);
  HANDLE file = OpenLayoutStream(opened, FALSE);
  if (file == INVALID_HANDLE_VALUE) return LOAD_CANNOT_OPEN;
  FolderOfLayout(opened);
  StreamError = FALSE;
  int version = ReadVersion(file);
  int result = LOAD_INCOHERENT;
  if (version >= 0) {
    // Set before the body and the chunks are read, since both consult it; it returns to LAYOUT_V18
    // once the stream is closed.
    LayoutReadVersion = version;
    int body = version == LAYOUT_V10 ? ReadLayoutBody10(file) : ReadLayoutBody(file);
    // A negative body result other than LOAD_NO_MEMORY becomes LOAD_INCOHERENT. The chunks are
    // read only after a good body, and their result is passed on unchanged.
    result = body == LOAD_NO_MEMORY ? LOAD_NO_MEMORY : body < 0 ? LOAD_INCOHERENT : ReadChunks(file, window);
  }
  CloseLayoutStream(file);
  LayoutReadVersion = LAYOUT_V18;
  return result;
}

int LoadLayoutFile(HWND window) {
  if (LayoutFileGiven) {
    // The flag counts once: later loads take the dialog's path again.
    LayoutFileGiven = FALSE;
    CopyText(FileDialogPath, LayoutPath, sizeof FileDialogPath);
  }
  char path[PathSize];
  CopyText(path, FileDialogPath, sizeof path);
  return ReadLayoutFileAt(path, window);
}

namespace {

DWORD U32(const BYTE* p) { return p[0] | p[1] << 8 | p[2] << 16 | DWORD(p[3]) << 24; }

}  // namespace

// Reads from the handle's current position, which must be the start of the file, and leaves
// closing it to the caller. Returns null for a picture it refuses; otherwise the caller owns the
// bitmap and must delete it.
HBITMAP LoadBackgroundBmp(HWND window, HANDLE file) {
  BYTE header[14];
  DWORD got = 0;
  if (!ReadFile(file, header, sizeof header, &got, nullptr) || got != sizeof header || header[0] != 'B' ||
      header[1] != 'M')
    return nullptr;
  DWORD size = GetFileSize(file, nullptr);
  // The file must hold at least both headers, 14 + 40 bytes, and at most 64 MB, which also keeps
  // the sums below within a DWORD.
  if (size == INVALID_FILE_SIZE || size < 14 + sizeof(BITMAPINFOHEADER) || size > 64u * 1024 * 1024) return nullptr;
  DWORD rest = size - 14;
  BYTE* data = static_cast<BYTE*>(AllocTableBlock(rest + 1024));
  if (!data) {
    TracePrintf("cannot allocate buffer size %ld", long(rest + 1024));
    return nullptr;
  }
  HBITMAP bitmap = nullptr;
  if (ReadFile(file, data, rest, &got, nullptr) && got == rest) {
    BITMAPINFOHEADER info;
    std::memcpy(&info, data, sizeof info);
    DWORD offset = U32(header + 10);
    int bits = info.biBitCount;
    // A negative height marks rows stored from the top down. It is widened before the sign is
    // changed, because the smallest 32-bit value has no positive twin.
    long long width = info.biWidth, height = info.biHeight < 0 ? -(long long)info.biHeight : info.biHeight;
    // A colour count of 0 means the full table, so 4 bits give 16 entries. Above 8 bits no table
    // is counted.
    DWORD colours = bits <= 8 ? (info.biClrUsed ? info.biClrUsed : 1u << bits) : 0;
    // Must stay first in the test below: it bounds width, height and colours, so that the sizes
    // worked out from them can be relied on. It also keeps the palette within its 256 entries.
    bool shape = info.biSize == sizeof(BITMAPINFOHEADER) && info.biCompression == BI_RGB && info.biPlanes == 1 &&
                 (bits == 1 || bits == 4 || bits == 8 || bits == 16 || bits == 24 || bits == 32) && width > 0 &&
                 height > 0 && width <= 16384 && height <= 16384 && (bits > 8 || colours <= (1u << bits));
    // Rows fill whole groups of 4 bytes: 10 pixels of 24 bits need 30 bytes and take 32.
    unsigned long long stride = ((unsigned long long)width * bits + 31) / 32 * 4;
    DWORD table = sizeof(BITMAPINFOHEADER) + colours * 4;
    // Pixels from the file header's offset (counted from the file's start), within the file.
    unsigned long long pixels = offset >= 14 ? offset - 14ull : 0;
    if (shape && table <= rest && pixels >= table && pixels + stride * height <= rest) {
      BackgroundBmpWidth = int(width);
      BackgroundBmpHeight = int(height);
      HDC dc = GetDC(window);
      if (bits <= 8) {
        char room[sizeof(LOGPALETTE) + 256 * sizeof(PALETTEENTRY)];
        LOGPALETTE* palette = reinterpret_cast<LOGPALETTE*>(room);
        palette->palVersion = 0x300;
        palette->palNumEntries = WORD(colours);
        const BYTE* quad = data + sizeof(BITMAPINFOHEADER);
        // The file stores blue, green, red, while a palette entry wants red first.
        for (DWORD i = 0; i < colours; i++)
          palette->palPalEntry[i] = PALETTEENTRY{quad[4 * i + 2], quad[4 * i + 1], quad[4 * i], 0};
        HPALETTE made = CreatePalette(palette);
        if (!made) {
          TracePrintf("Palette (memory allocation failure) (1) ");
          ReleaseDC(window, dc);
          FreeTableBlock(data);
          return nullptr;
        }
        // With a hook the palette is handed over; without one it is deleted here, so it does not
        // leak.
        if (LayoutFileHooks.InstallBackgroundPalette)
          LayoutFileHooks.InstallBackgroundPalette(window, made);
        else
          DeleteObject(made);
      }
      bitmap = CreateDIBitmap(dc, &info, CBM_INIT, data + pixels, reinterpret_cast<BITMAPINFO*>(data),
                              DIB_RGB_COLORS);
      ReleaseDC(window, dc);
    }
  }
  FreeTableBlock(data);
  return bitmap;
}
