#include "model/layout_stream.h"

#include "model/lzhuf.h"
#include "model/tables.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<BYTE>;
const char Magic[] = "RIVOD OVERUZE 1.8";

class LayoutStreamTest : public testing::Test {
 protected:
  void SetUp() override {
    // One file per process and test: test programs of several builds may run at once.
    path_ = testing::TempDir() + "stream_" + std::to_string(getpid()) + "_" +
            testing::UnitTest::GetInstance()->current_test_info()->name() + ".dav";
    StreamError = FALSE;
  }
  void TearDown() override {
    LzhAllocHook = savedLzhAlloc_;
    StreamAllocHook = savedStreamAlloc_;
    remove(path_.c_str());
  }

  Bytes FileBytes() {
    std::ifstream f(path_, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(f), {});
  }
  void SetFileBytes(const Bytes& b) {
    std::ofstream f(path_, std::ios::binary);
    f.write((const char*)b.data(), b.size());
  }

  // Writes the magic, then `body` in packed mode; returns CloseLayoutStream's result.
  int SavePacked(const Bytes& body) {
    HANDLE f = OpenLayoutStream(path_.c_str(), TRUE);
    EXPECT_NE(f, INVALID_HANDLE_VALUE);
    StreamWriteTag("%s", Magic);
    SetStreamPacked(f);
    for (BYTE b : body) StreamWriteByte(b, f);
    return CloseLayoutStream(f);
  }

  // Opens the file, reads its magic unpacked and turns packed mode on.
  HANDLE OpenPacked() {
    HANDLE f = OpenLayoutStream(path_.c_str(), FALSE);
    EXPECT_NE(f, INVALID_HANDLE_VALUE);
    for (size_t i = 0; i < strlen(Magic); i++) EXPECT_EQ(StreamReadByte(f), Magic[i]);
    SetStreamPacked(f);
    return f;
  }

  Bytes ReadBody(HANDLE f) {
    Bytes body;
    for (int c; (c = StreamReadByte(f)) >= 0;) body.push_back((BYTE)c);
    return body;
  }

  std::string path_;
  void* (*savedLzhAlloc_)(SIZE_T) = LzhAllocHook;
  void* (*savedStreamAlloc_)(SIZE_T) = StreamAllocHook;
};

Bytes HeaderAndCode(DWORD unpacked, DWORD packed, size_t codeBytes) {
  Bytes b(Magic, Magic + strlen(Magic));
  for (int i = 0; i < 4; i++) b.push_back((BYTE)(unpacked >> (8 * i)));
  for (int i = 0; i < 4; i++) b.push_back((BYTE)(packed >> (8 * i)));
  b.resize(b.size() + codeBytes, 0x55);
  return b;
}

TEST_F(LayoutStreamTest, IntegersAndTagsAreLittleEndianBytes) {
  HANDLE f = OpenLayoutStream(path_.c_str(), TRUE);
  StreamWriteTag("ITIN");
  StreamWriteByte(0x1FF, f);  // only the low byte
  StreamWriteU16(0xBEEF, f);
  StreamWriteU16((WORD)(SHORT)-2, f);
  StreamWriteU32(0x12345678, f);
  StreamWriteU32((DWORD)-100000, f);
  StreamWriteTag("SECT%d", 7);
  EXPECT_EQ(CloseLayoutStream(f), 1);
  EXPECT_EQ(FileBytes(), (Bytes{0x49, 0x54, 0x49, 0x4E, 0xFF, 0xEF, 0xBE, 0xFE, 0xFF, 0x78, 0x56, 0x34, 0x12,
                                0x60, 0x79, 0xFE, 0xFF, 'S', 'E', 'C', 'T', '7'}));

  f = OpenLayoutStream(path_.c_str(), FALSE);
  EXPECT_EQ(StreamReadU32(f), 0x4E495449u);
  EXPECT_EQ(StreamReadU8(f), 0xFF);
  EXPECT_EQ(StreamReadU16(f), 0xBEEF);
  EXPECT_EQ((SHORT)StreamReadU16(f), -2);
  EXPECT_EQ(StreamReadU32(f), 0x12345678u);
  EXPECT_EQ((LONG)StreamReadU32(f), -100000);
  EXPECT_FALSE(StreamError);
  EXPECT_EQ(StreamReadByte(f), 'S');
  EXPECT_EQ(CloseLayoutStream(f), 1);
}

TEST_F(LayoutStreamTest, ErrorFlagIsSticky) {
  // A 32-bit value whose fourth byte is missing reads 0 and sets the flag;
  // later reads answer 0 without reading.
  SavePacked({1, 2, 3});
  Bytes file = FileBytes();
  file.push_back('A');  // a byte after the body, read straight from the file
  SetFileBytes(file);
  HANDLE f = OpenPacked();
  EXPECT_EQ(StreamReadU32(f), 0u);
  EXPECT_TRUE(StreamError);
  EXPECT_FALSE(LayoutStream.packedMode);
  EXPECT_EQ(StreamReadU16(f), 0);
  EXPECT_EQ(StreamReadU8(f), 0);
  StreamError = FALSE;
  EXPECT_EQ(StreamReadU8(f), 'A');
  EXPECT_EQ(StreamReadU8(f), 0);
  EXPECT_TRUE(StreamError);
  CloseLayoutStream(f);
}

TEST_F(LayoutStreamTest, PackedBodyRoundTripsAndItsEndLeavesPackedMode) {
  Bytes body;
  std::mt19937 rng(3);
  for (int i = 0; i < 100000; i++) body.push_back(i % 5 ? (BYTE)(i / 300) : (BYTE)rng());
  ASSERT_EQ(SavePacked(body), 1);

  // The file: the magic, then the packed header and code that the codec unpacks.
  Bytes file = FileBytes();
  ASSERT_GT(file.size(), 17u + 8u);
  EXPECT_EQ(std::string(file.begin(), file.begin() + 17), Magic);
  DWORD unpacked = file[17] | file[18] << 8 | file[19] << 16 | file[20] << 24;
  DWORD packed = file[21] | file[22] << 8 | file[23] << 16 | file[24] << 24;
  EXPECT_EQ(unpacked, body.size());
  EXPECT_EQ(packed, file.size() - 25);

  file.push_back('Z');
  SetFileBytes(file);
  HANDLE f = OpenPacked();
  EXPECT_EQ(StreamReadU8(f), body[0]);
  EXPECT_EQ(StreamReadU16(f), body[1] | body[2] << 8);
  RewindStreamBody();
  EXPECT_EQ(ReadBody(f), body);
  EXPECT_FALSE(LayoutStream.packedMode);
  EXPECT_EQ(LayoutStream.bodyBuffer, nullptr);
  EXPECT_EQ(StreamReadByte(f), 'Z');  // straight from the file again
  EXPECT_EQ(StreamReadByte(f), -1);
  CloseLayoutStream(f);
}

TEST_F(LayoutStreamTest, LargestBodyKeepsItsTail) {
  Bytes body(LayoutBodyMax, 0);
  body.back() = 0xEE;
  ASSERT_EQ(SavePacked(body), 1);
  HANDLE f = OpenPacked();
  Bytes read = ReadBody(f);
  CloseLayoutStream(f);
  ASSERT_EQ(read.size(), body.size());
  EXPECT_EQ(read.back(), 0xEE);
}

TEST_F(LayoutStreamTest, SavesThatCannotBeReadBackLeaveOnlyTheMagic) {
  std::mt19937 rng(8);
  Bytes random(StreamPackedCapacity + 1000);
  for (BYTE& b : random) b = (BYTE)rng();
  struct Case {
    const char* what;
    Bytes body;
    bool noTreeMemory;
  } cases[] = {
      {"body larger than the format carries", Bytes(LayoutBodyMax + 1, 0), false},
      {"packed body larger than readers take", random, false},
      {"no memory for the search trees", Bytes(1000, 'a'), true},
  };
  for (const Case& c : cases) {
    LzhAllocHook = c.noTreeMemory ? [](SIZE_T) -> void* { return nullptr; } : savedLzhAlloc_;
    testing::internal::CaptureStderr();
    EXPECT_EQ(SavePacked(c.body), 0) << c.what;
    std::string trace = testing::internal::GetCapturedStderr();
    EXPECT_EQ(FileBytes(), Bytes(Magic, Magic + 17)) << c.what;
    EXPECT_FALSE(trace.empty()) << c.what;
    EXPECT_FALSE(LayoutStream.packedMode);
  }
}

TEST_F(LayoutStreamTest, FailedWriteIsReported) {
  // The file goes away under the stream: every write fails, and so does the save.
  for (BOOL packed : {FALSE, TRUE}) {
    HANDLE f = OpenLayoutStream(path_.c_str(), TRUE);
    ASSERT_NE(f, INVALID_HANDLE_VALUE);
    CloseHandle(f);
    StreamWriteTag("%s", Magic);
    if (packed) SetStreamPacked(f);
    for (int i = 0; i < 5000; i++) StreamWriteByte(i, f);
    EXPECT_EQ(CloseLayoutStream(f), 0) << packed;
  }
}

TEST_F(LayoutStreamTest, ImpossibleHeadersAreRefused) {
  Bytes cutHeader = HeaderAndCode(100, 5, 5);
  cutHeader.resize(17 + 5);
  struct Case {
    const char* what;
    Bytes file;
  } cases[] = {
      {"unpacked length 0xFFFFFFFF", HeaderAndCode(0xFFFFFFFF, 10, 10)},
      {"unpacked length wrapping with the margin", HeaderAndCode(0xFFFFF900, 10, 10)},
      {"unpacked 10 MB from 20 bytes", HeaderAndCode(10 << 20, 20, 20)},
      {"unpacked one more than the largest body", HeaderAndCode(LayoutBodyMax + 1, 20, 20)},
      {"packed length beyond the file", HeaderAndCode(100, 50, 49)},
      {"packed length 0xFFFFFFFF", HeaderAndCode(100, 0xFFFFFFFF, 49)},
      {"header cut short", cutHeader},
      {"magic only", Bytes(Magic, Magic + 17)},
  };
  for (const Case& c : cases) {
    SetFileBytes(c.file);
    HANDLE f = OpenPacked();
    EXPECT_EQ(StreamReadByte(f), -1) << c.what;
    EXPECT_TRUE(LayoutStream.bodyRefused) << c.what;
    EXPECT_EQ(StreamReadU32(f), 0u) << c.what;
    EXPECT_TRUE(StreamError) << c.what;
    RewindStreamBody();
    EXPECT_EQ(StreamReadByte(f), -1) << c.what;
    CloseLayoutStream(f);
    StreamError = FALSE;
  }
  // The largest body is still accepted.
  SetFileBytes(HeaderAndCode(LayoutBodyMax, 20, 20));
  HANDLE f = OpenPacked();
  EXPECT_GE(StreamReadByte(f), 0);
  EXPECT_FALSE(LayoutStream.bodyRefused);
  CloseLayoutStream(f);
}

TEST_F(LayoutStreamTest, TruncatedCodeReadsToTheStatedLength) {
  Bytes body(20000);
  for (size_t i = 0; i < body.size(); i++) body[i] = (BYTE)(i * 7 / 13);
  ASSERT_EQ(SavePacked(body), 1);
  Bytes file = FileBytes();
  DWORD keep = (DWORD)(file.size() - 25) / 2;
  file[21] = (BYTE)keep;
  file[22] = (BYTE)(keep >> 8);
  file[23] = file[24] = 0;
  file.resize(25 + keep);
  SetFileBytes(file);
  HANDLE f = OpenPacked();
  Bytes read = ReadBody(f);
  CloseLayoutStream(f);
  ASSERT_EQ(read.size(), body.size());
  EXPECT_TRUE(std::equal(body.begin(), body.begin() + 1000, read.begin()));
}

// Out of memory for a stream buffer ends the program with the trace line.
TEST_F(LayoutStreamTest, BufferMemoryFailureEndsTheProgram) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  SavePacked(Bytes(100, 'x'));
  static int allowed;
  auto failAfter = [](SIZE_T bytes) -> void* { return allowed-- > 0 ? AllocTableBlock(bytes) : nullptr; };
  struct Case {
    int allowed;
    bool reading;
    SIZE_T bodyBytes;
    const char* trace;
  } cases[] = {
      {0, true, 0, "Buffer memory allocation failure\\) \\(1\\) "},
      {1, true, 0, "Buffer memory allocation failure\\) \\(2\\) "},
      {0, false, 1, "Buffer memory allocation failure\\) \\(3\\) "},
      {1, false, 1, "Buffer memory allocation failure\\) \\(4\\) "},
      {2, false, StreamRawBufferSize + 1, "Buffer memory allocation failure\\) \\(3\\) "},
  };
  for (const Case& c : cases) {
    EXPECT_EXIT(
        {
          allowed = c.allowed;
          StreamAllocHook = failAfter;
          if (c.reading) {
            StreamReadByte(OpenPacked());
          } else {
            HANDLE f = OpenLayoutStream(path_.c_str(), TRUE);
            SetStreamPacked(f);
            for (SIZE_T i = 0; i < c.bodyBytes; i++) StreamWriteByte(0, f);
          }
          exit(0);
        },
        testing::ExitedWithCode(255), c.trace);
  }
}

TEST(FileDlgHookTest, AnswersOnlyTheInitialisation) {
  EXPECT_EQ(FileDlgHook(nullptr, WM_INITDIALOG, 0, 0), 1u);
  EXPECT_EQ(FileDlgHook(nullptr, WM_COMMAND, 0, 0), 0u);
  EXPECT_EQ(FileDlgHook(nullptr, WM_DESTROY, 0, 0), 0u);
}

}  // namespace
