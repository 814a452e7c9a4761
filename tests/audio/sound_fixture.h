// Sound files for the tests: the committed fixtures, WAV files built in
// memory, and a scratch folder tree with an "Audio" folder.
#pragma once

#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace sound_test {

std::vector<BYTE> ReadBytes(const std::filesystem::path& p);
void WriteBytes(const std::filesystem::path& p, const std::vector<BYTE>& bytes);
void WriteText(const std::filesystem::path& p, const std::string& text);
// The committed fixtures under tests/data/wav.
std::filesystem::path Fixture(const std::string& name);
// Little-endian 16-bit samples of a raw decoding.
std::vector<int16_t> ReadS16(const std::filesystem::path& p);

// A WAV file: "RIFF", "WAVE", a "fmt " chunk of 16 + extra.size() bytes and
// the given chunks after it; the RIFF size is the true one.
struct Chunk {
  std::string id;
  std::vector<BYTE> body;
};
std::vector<BYTE> MakeWav(WORD tag, WORD channels, DWORD rate, WORD blockAlign, WORD bits,
                          const std::vector<BYTE>& extra, const std::vector<Chunk>& chunks);
// PCM 16 of the given interleaved samples.
std::vector<BYTE> MakePcm16(WORD channels, const std::vector<int16_t>& samples, DWORD rate = 44100);
void Put16(std::vector<BYTE>& v, int x);
void Put32(std::vector<BYTE>& v, DWORD x);

// A fresh folder per test, removed at the end.
std::filesystem::path ScratchFolder();

// The shared tables, a scratch folder with the program folder `prog` and the
// sounds folder `audio` under it, the two configuration files, an empty grid
// 40 x 20 and the sound configuration and events at their start.
class SoundFolderTest : public ::testing::Test {
 protected:
  explicit SoundFolderTest(const std::string& prog = "prog", const std::string& audioFolder = "Audio");
  void SetUp() override;
  void TearDown() override;
  // A configuration file's text, and the profile calls told of it.
  static void Ini(const char* path, const std::string& text);
  // A 16-bit mono sound in the sounds folder.
  void Sound(const std::string& name, const std::vector<int16_t>& samples);
  void Sound(const std::string& name, int value = 1000, size_t count = 200);

  std::filesystem::path root;
  std::filesystem::path prog;
  std::filesystem::path audio;
};

}  // namespace sound_test
