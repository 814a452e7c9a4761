// Layout files for tests: a scratch folder with the configuration files,
// the file code's calls filled, and files built byte by byte from the
// format's record layouts (never by the writer).
#pragma once
#include "model/layout_fixture.h"

#include <windows.h>

#include <filesystem>
#include <string>

struct LayoutFileTest : LayoutFixture {
  std::filesystem::path dir;
  std::string savedHome;
  bool hadHome = false;
  void SetUp() override;
  void TearDown() override;
  std::string Path(const std::string& name) const { return (dir / name).string(); }
  // The working configuration file's text, and a roster in it.
  void Roster(const std::string& sections);
};

// Little-endian bytes in the order they are appended.
struct Bytes {
  std::string b;
  Bytes& u8(int v) { b += char(v & 0xFF); return *this; }
  Bytes& u16(int v) { return u8(v).u8(v >> 8); }
  Bytes& u32(DWORD v) { return u16(int(v & 0xFFFF)).u16(int(v >> 16)); }
  Bytes& raw(const std::string& s) { b += s; return *this; }
  Bytes& zeros(int n) { b += std::string(size_t(n), '\0'); return *this; }
};

// A file of the current version: the magic and the body packed.
std::string PackedFile(const std::string& body);
// The body of such a file, unpacked; empty when it is not one.
std::string UnpackedBody(const std::string& file);
std::string ReadBytes(const std::string& path);
void WriteBytes(const std::string& path, const std::string& bytes);

// One stored cell of the current format (29 bytes, the type first).
struct FileCell {
  BYTE type, polarity, reserved;
  WORD sectionId2;
  BYTE orientation, state, trainA, label, gradeB;
  WORD labelX, labelY;
  BYTE labelRotation;
  WORD sectionId;
  BYTE gradeA, trainB, secondaryCell, shadeMark;
  WORD address, secondAddress;
  BYTE commandLetter, controlFlags, relayState, elementKind;
};
std::string CellBytes(const FileCell& c);
// A 1.0 cell (28 bytes).
struct FileCell10 {
  BYTE type, cellCount;
  WORD sectionId2;
  BYTE orientation, state, label, gradeB;
  WORD labelX, labelY;
  BYTE labelRotation;
  WORD sectionId;
  BYTE gradeA, maxSpeed;
  WORD length, address, secondAddress;
  BYTE controlFlags, relayState;
};
std::string Cell10Bytes(const FileCell10& c);

// One stored section record (34 bytes) for position i, and one itinerary step
// (26 bytes, or 19 for versions before 1.6).
std::string SectionBytes(int i, WORD cellCount, WORD length, WORD labelX, WORD labelY, const BYTE rest[22]);
struct FileStep {
  DWORD pause;
  WORD next;
  SHORT waitSectionLabel, waitEvent;
  BYTE waitTrain, reversing, entryX, entryY, entrySide, exitX, exitY, exitSide, switchState, stopX, stopY;
  DWORD spare08;
  BYTE spare1f;
};
std::string StepBytes(const FileStep& s, bool shortForm);
