// Sound files for the tests: the committed fixtures, WAV files built in
// memory, and a scratch folder tree with an "Audio" folder.
#pragma once

#include <windows.h>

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

}  // namespace sound_test
