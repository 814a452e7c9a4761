/*
 * Builds the small world the sound tests run in: a scratch folder per test, WAV files made in
 * memory, two configuration files and freshly reset global tables. Sound passes samples through
 * MakePcm16 and MakeWav, which lay out the bytes, and WriteBytes stores them in the audio folder.
 * The constructor only works out paths; SetUp allocates the tables, creates the folders and points
 * the globals at them, and TearDown undoes this, so a derived fixture has to call both.
 */
#include "sound_fixture.h"

#include "audio/audio_play.h"
#include "audio/sound_config.h"
#include "audio/sound_events.h"
#include "model/config.h"
#include "model/tables.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <iterator>

namespace fs = std::filesystem;

namespace sound_test {

// A file that can't be opened gives an empty vector, not an error.
std::vector<BYTE> ReadBytes(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  return std::vector<BYTE>(std::istreambuf_iterator<char>(f), {});
}

void WriteBytes(const fs::path& p, const std::vector<BYTE>& bytes) {
  fs::create_directories(p.parent_path());
  std::ofstream f(p, std::ios::binary);
  f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

void WriteText(const fs::path& p, const std::string& text) {
  fs::create_directories(p.parent_path());
  std::ofstream f(p, std::ios::binary);
  f << text;
}

fs::path Fixture(const std::string& name) { return fs::path(KOLV_SOURCE_DIR) / "tests" / "data" / "wav" / name; }

// Joins the bytes low first, whatever the host's byte order: FF FF gives -1. An odd last byte is
// dropped.
std::vector<int16_t> ReadS16(const fs::path& p) {
  std::vector<BYTE> b = ReadBytes(p);
  std::vector<int16_t> s(b.size() / 2);
  for (size_t i = 0; i < s.size(); ++i) s[i] = static_cast<int16_t>(b[2 * i] | b[2 * i + 1] << 8);
  return s;
}

void Put16(std::vector<BYTE>& v, int x) {
  v.push_back(static_cast<BYTE>(x));
  v.push_back(static_cast<BYTE>(x >> 8));
}

void Put32(std::vector<BYTE>& v, DWORD x) {
  for (int i = 0; i < 4; ++i) v.push_back(static_cast<BYTE>(x >> (8 * i)));
}

// The fields are written as given and not checked against each other, so a test can also build
// headers that don't agree.
std::vector<BYTE> MakeWav(WORD tag, WORD channels, DWORD rate, WORD blockAlign, WORD bits,
                          const std::vector<BYTE>& extra, const std::vector<Chunk>& chunks) {
  std::vector<BYTE> v = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' '};
  Put32(v, static_cast<DWORD>(16 + extra.size()));
  Put16(v, tag);
  Put16(v, channels);
  Put32(v, rate);
  Put32(v, rate * blockAlign);
  Put16(v, blockAlign);
  Put16(v, bits);
  v.insert(v.end(), extra.begin(), extra.end());
  for (const Chunk& c : chunks) {
    v.insert(v.end(), c.id.begin(), c.id.end());
    Put32(v, static_cast<DWORD>(c.body.size()));
    v.insert(v.end(), c.body.begin(), c.body.end());
    // RIFF chunks start on even offsets. The pad byte is not part of the chunk's size: a body of 3
    // bytes is stored as size 3 and 4 bytes.
    if (c.body.size() & 1) v.push_back(0);
  }
  // Known only now that all chunks are in; the size leaves out the first 8 bytes. 200 mono samples
  // of 16 bits make 444 bytes, so 436 is stored.
  DWORD riff = static_cast<DWORD>(v.size() - 8);
  for (int i = 0; i < 4; ++i) v[4 + i] = static_cast<BYTE>(riff >> (8 * i));
  return v;
}

std::vector<BYTE> MakePcm16(WORD channels, const std::vector<int16_t>& samples, DWORD rate) {
  std::vector<BYTE> body;
  for (int16_t s : samples) Put16(body, s);
  return MakeWav(1, channels, rate, static_cast<WORD>(2 * channels), 16, {}, {{"data", body}});
}

// Needs a running test, whose name goes into the path. The process id keeps test programs running
// side by side apart.
fs::path ScratchFolder() {
  const auto* info = testing::UnitTest::GetInstance()->current_test_info();
  fs::path p = fs::path(testing::TempDir()) /
               ("sound_" + std::to_string(getpid()) + "_" + info->test_suite_name() + "_" + info->name());
  fs::remove_all(p);
  fs::create_directories(p);
  return p;
}

// Members are initialised in the order of their declaration, so root must stay declared before the
// two paths built from it.
SoundFolderTest::SoundFolderTest(const std::string& progFolder, const std::string& audioFolder)
    : root(ScratchFolder()), prog(root / progFolder), audio(root / audioFolder) {}

void SoundFolderTest::SetUp() {
  ASSERT_TRUE(AllocGlobalTables());
  fs::create_directories(prog);
  fs::create_directories(audio);
  snprintf(ProgramDir, PathSize, "%s", prog.c_str());
  snprintf(MainIniPath, PathSize, "%s", (root / "kolvane.ini").c_str());
  snprintf(WorkIniPath, PathSize, "%s", (root / "kolvaloc.ini").c_str());
  Ini(MainIniPath, "[PARAMETERS]\r\n");
  Ini(WorkIniPath, "");
  ResetSoundConfig();
  ResetSoundEventState();
  std::memset(LayoutGrid, 0, sizeof LayoutGrid);
  // The expected pan values in the tests depend on this width: column 20 of 40 gives 129.
  GridWidth = 40;
  GridHeight = 20;
}

void SoundFolderTest::TearDown() {
  AudioPlayer.FreeAllClips();
  ProgramDir[0] = MainIniPath[0] = WorkIniPath[0] = 0;
  ResetSoundConfig();
  ResetSoundEventState();
  std::memset(LayoutGrid, 0, sizeof LayoutGrid);
  FreeGlobalTables();
  fs::remove_all(root);
}

void SoundFolderTest::Ini(const char* path, const std::string& text) {
  WriteText(path, text);
  // With all three names null this call flushes the profile cache, so the next read sees the text
  // just written past that interface.
  WritePrivateProfileStringA(nullptr, nullptr, nullptr, path);
}

void SoundFolderTest::Sound(const std::string& name, const std::vector<int16_t>& samples) {
  WriteBytes(audio / name, MakePcm16(1, samples));
}

void SoundFolderTest::Sound(const std::string& name, int value, size_t count) {
  Sound(name, std::vector<int16_t>(count, static_cast<int16_t>(value)));
}

}  // namespace sound_test
