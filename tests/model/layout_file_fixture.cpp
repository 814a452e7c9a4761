/*
 * Gives each layout file test a folder, settings files and hooks of its own, and builds the byte
 * strings that such tests write to disk. SetUp redirects the global paths and hooks before it
 * loads the trains, and TearDown undoes this in time for the next test. The packing helpers run
 * the real codec through the shared CodecCursors, which must be filled in before each call. The
 * record builders write fields in file order and check the total size, so a field left out fails
 * the test at once.
 */
#include "model/layout_file_fixture.h"

#include "engine/polarity.h"
#include "engine/trains.h"
#include "model/catalogue.h"
#include "model/config.h"
#include "model/layout_file.h"
#include "model/layout_stream.h"
#include "model/lzhuf.h"
#include "model/roster.h"
#include "model/running_state.h"
#include "ui/layout_file_calls.h"

#include <unistd.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

namespace fs = std::filesystem;

void LayoutFileTest::SetUp() {
  LayoutFixture::SetUp();
  // The process id and test name keep tests that run at the same time out of each other's folders;
  // remnants of an earlier run with the same id are removed first.
  dir = fs::path(testing::TempDir()) / ("layout_file_" + std::to_string(getpid()) + "_" +
                                         testing::UnitTest::GetInstance()->current_test_info()->name());
  fs::remove_all(dir);
  fs::create_directories(dir / "home");
  // The layer's settings (the registry's "dav_path" among them) of this test alone.
  const char* home = getenv("KOLV_PLATFORM_HOME");
  // Copied, because setenv below may invalidate the pointer that getenv returned. hadHome tells an
  // unset variable from an empty one.
  savedHome = home ? home : "";
  hadHome = home != nullptr;
  setenv("KOLV_PLATFORM_HOME", (dir / "home").c_str(), 1);
  snprintf(MainIniPath, PathSize, "%s", Path("kolvane.ini").c_str());
  snprintf(WorkIniPath, PathSize, "%s", Path("kolvaloc.ini").c_str());
  snprintf(LayoutDir, PathSize, "%s", dir.c_str());
  snprintf(CtrlDllName, PathSize, "kblk_32n.dll");
  WriteBytes(MainIniPath, "[DLL]\r\nCTRLCOM=kblk_32n.dll\r\n[PARAMETERS]\r\nSPEEDSCALEFACTOR=100\r\n");
  WriteBytes(WorkIniPath, "[PARAMETERS]\r\nSPEEDSCALEFACTOR=100\r\n");
  // Drops the cached copy of each settings file, which was just written behind the profile
  // functions' back.
  WritePrivateProfileStringA(nullptr, nullptr, nullptr, MainIniPath);
  WritePrivateProfileStringA(nullptr, nullptr, nullptr, WorkIniPath);
  LayoutFileHooks = LayoutFileCalls{};
  RunningStateHooks = RunningStateCalls{};
  // Installs the real calls first; the ones a test must not reach are set to null afterwards, and
  // the other order would bring them back.
  InstallLayoutFileCalls();
  InstallPolarityHook();  // as at start-up: every section build computes the polarity
  // No boxes, notices, waits or driver in tests unless a test sets them.
  LayoutFileHooks.MsgBoxYesNo = nullptr;
  LayoutFileHooks.MsgBoxWarning = nullptr;
  LayoutFileHooks.ShowMessage = nullptr;
  LayoutFileHooks.ShowSavingNotice = nullptr;
  LayoutFileHooks.Wait = nullptr;
  LayoutFileHooks.SwitchDriverForLayout = nullptr;
  LayoutFileHooks.CloseConnection = nullptr;
  LayoutFileHooks.GoStop = nullptr;
  Parameters.ContextLoad = 1;
  Parameters.AskToSave = 1;
  LayoutModified = FALSE;
  BackgroundId = PreviousBackgroundId = 0;
  snprintf(LayoutPath, PathSize, "noname.dav");
  snprintf(LayoutFileName, PathSize, "noname.dav");
  FileDialogPath[0] = 0;
  StreamError = FALSE;
  // Comes last because it needs the paths and settings files prepared above.
  ReloadAllTrains();
}

void LayoutFileTest::TearDown() {
  LayoutFileHooks = LayoutFileCalls{};
  RunningStateHooks = RunningStateCalls{};
  LayoutFixture::TearDown();
  // A variable that was unset before must be unset again, not left as an empty string.
  if (hadHome)
    setenv("KOLV_PLATFORM_HOME", savedHome.c_str(), 1);
  else
    unsetenv("KOLV_PLATFORM_HOME");
  fs::remove_all(dir);
}

// Replaces the working settings file with the given sections, then reloads the trains; without the
// flush between, the reload could still see the old text.
void LayoutFileTest::Roster(const std::string& sections) {
  WriteBytes(WorkIniPath, "[PARAMETERS]\r\nSPEEDSCALEFACTOR=100\r\n" + sections);
  WritePrivateProfileStringA(nullptr, nullptr, nullptr, WorkIniPath);
  ReloadAllTrains();
}

namespace {
// The layer takes either separator; the streams here only the slash.
std::string Local(std::string path) {
  for (char& c : path)
    if (c == '\\') c = '/';
  return path;
}
}  // namespace

// A file that cannot be opened gives an empty string, the same as an empty file. Binary mode keeps
// line ends as they are, which byte comparisons rely on.
std::string ReadBytes(const std::string& path) {
  std::ifstream f(Local(path), std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), {});
}

void WriteBytes(const std::string& path, const std::string& bytes) {
  std::ofstream f(Local(path), std::ios::binary | std::ios::trunc);
  f.write(bytes.data(), std::streamsize(bytes.size()));
}

std::string PackedFile(const std::string& body) {
  // Twice the input plus 1,024 bytes leaves room for noise that grows when packed, and for an
  // empty body.
  std::vector<BYTE> out(body.size() * 2 + 1024);
  CodecCursors = {reinterpret_cast<const BYTE*>(body.data()), 0, DWORD(body.size()), out.data(), 0,
                  DWORD(out.size())};
  EXPECT_GE(LzhEncode(DWORD(body.size())), 0);
  // The encoder's output already starts with the two 4-byte lengths, so only the 17-byte magic is
  // put in front.
  return std::string("RIVOD OVERUZE 1.8") + std::string(reinterpret_cast<char*>(out.data()), CodecCursors.outCount);
}

std::string UnpackedBody(const std::string& file) {
  // Magic and lengths take 17 + 8 = 25 bytes; anything shorter, or of another version, gives an
  // empty string.
  if (file.size() < 25 || file.compare(0, 17, "RIVOD OVERUZE 1.8") != 0) return {};
  const BYTE* p = reinterpret_cast<const BYTE*>(file.data()) + 17;
  // Lowest byte first: 10 02 00 00 in hex is 0x210, or 528. The top byte is widened before the
  // shift, as 0x80 or more would not fit a signed int.
  DWORD length = p[0] | p[1] << 8 | p[2] << 16 | DWORD(p[3]) << 24;
  DWORD packed = p[4] | p[5] << 8 | p[6] << 16 | DWORD(p[7]) << 24;
  std::vector<BYTE> out(length + 16);
  // Reading starts at 8, past the two lengths, and the end is counted from p, hence the 17 taken
  // off.
  CodecCursors = {p, 8, DWORD(file.size() - 17), out.data(), 0, DWORD(out.size())};
  LzhDecode(length, packed);
  return std::string(reinterpret_cast<char*>(out.data()), length);
}

std::string CellBytes(const FileCell& c) {
  Bytes b;
  b.u8(c.type).u8(c.polarity).u8(c.reserved).u16(c.sectionId2).u8(c.orientation).u8(c.state).u8(c.trainA);
  b.u8(c.label).u8(c.gradeB).u16(c.labelX).u16(c.labelY).u8(c.labelRotation).u16(c.sectionId).u8(c.gradeA);
  b.u8(c.trainB).u8(c.secondaryCell).u8(c.shadeMark).u16(c.address).u16(c.secondAddress).u8(c.commandLetter);
  b.u8(c.controlFlags).u8(c.relayState).u8(c.elementKind);
  EXPECT_EQ(b.b.size(), 29u);
  return b.b;
}

std::string Cell10Bytes(const FileCell10& c) {
  Bytes b;
  b.u8(c.type).u8(c.cellCount).u8(0).u16(c.sectionId2).u8(c.orientation).u8(c.state).u8(0).u8(c.label);
  b.u8(c.gradeB).u16(c.labelX).u16(c.labelY).u8(c.labelRotation).u16(c.sectionId).u8(c.gradeA).u8(c.maxSpeed);
  b.u16(c.length).u16(c.address).u16(c.secondAddress).u8(0).u8(c.controlFlags).u8(c.relayState);
  EXPECT_EQ(b.b.size(), 28u);
  return b.b;
}

// The section's number is its position plus one, as the reader demands. Six 16-bit values make 12
// bytes, and the 22 given by the caller bring the record to 34.
std::string SectionBytes(int i, WORD cellCount, WORD length, WORD labelX, WORD labelY, const BYTE rest[22]) {
  Bytes b;
  b.u16(i).u16(i + 1).u16(cellCount).u16(length).u16(labelX).u16(labelY);
  for (int k = 0; k < 22; k++) b.u8(rest[k]);
  EXPECT_EQ(b.b.size(), 34u);
  return b.b;
}

std::string StepBytes(const FileStep& s, bool shortForm) {
  Bytes b;
  b.u32(s.pause).u16(s.next).u16(s.waitSectionLabel).u16(s.waitEvent).u8(s.waitTrain).u8(s.reversing);
  b.u8(s.entryX).u8(s.entryY).u8(s.entrySide).u8(s.exitX).u8(s.exitY).u8(s.exitSide).u8(s.switchState);
  // The short form ends before the stop cell and the spare fields: 2 + 4 + 1 = 7 bytes fewer, so
  // 19 instead of 26.
  if (!shortForm) b.u8(s.stopX).u8(s.stopY).u32(s.spare08).u8(s.spare1f);
  EXPECT_EQ(b.b.size(), shortForm ? 19u : 26u);
  return b.b;
}
