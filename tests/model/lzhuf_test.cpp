#include "model/lzhuf.h"
#include "model/tables.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <vector>

namespace {

using Bytes = std::vector<BYTE>;

Bytes ReadWhole(const std::filesystem::path& p) {
  std::ifstream f(p, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(f), {});
}

DWORD U32At(const Bytes& b, size_t at) {
  return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | (DWORD)b[at + 3] << 24;
}

// Packs `body` into an output area of `capacity` bytes; returns LzhEncode's
// result and leaves the stored bytes in `out`.
int Pack(const Bytes& body, Bytes& out, DWORD capacity) {
  out.assign(capacity, 0);
  CodecCursors = {body.data(), 0, (DWORD)body.size(), out.data(), 0, capacity};
  int result = LzhEncode((DWORD)body.size());
  out.resize(CodecCursors.outCount);
  return result;
}

Bytes Pack(const Bytes& body) {
  Bytes out;
  Pack(body, out, (DWORD)(body.size() * 2 + 64));
  return out;
}

// Unpacks a packed form (header included) read from an input area of exactly
// its own size, so that a read past it is caught.
Bytes Unpack(const Bytes& packed, DWORD inputBytes) {
  std::vector<BYTE> input(packed.begin(), packed.begin() + inputBytes);
  DWORD unpacked = U32At(packed, 0);
  Bytes out(unpacked);
  CodecCursors = {input.data(), LzhHeaderSize, (DWORD)input.size(), out.data(), 0, unpacked};
  EXPECT_EQ(LzhDecode(unpacked, U32At(packed, 4)), 1);
  EXPECT_EQ(CodecCursors.outCount, unpacked);
  return out;
}

Bytes Unpack(const Bytes& packed) { return Unpack(packed, (DWORD)packed.size()); }

std::filesystem::path VectorFolder() {
  const char* env = getenv("LZHUF_VECTORS");
  return env && *env ? std::filesystem::path(env)
                     : std::filesystem::path(KOLV_SOURCE_DIR "/tests/data/lzhuf");
}

TEST(LzhufTest, ReproducesEveryVectorBothWays) {
  std::filesystem::path folder = VectorFolder();
  ASSERT_TRUE(std::filesystem::is_directory(folder)) << folder;
  std::vector<std::filesystem::path> bins;
  for (const auto& e : std::filesystem::directory_iterator(folder))
    if (e.path().extension() == ".bin" && std::filesystem::exists(std::filesystem::path(e.path()).replace_extension(".lzh")))
      bins.push_back(e.path());
  std::sort(bins.begin(), bins.end());
  ASSERT_FALSE(bins.empty()) << "no vector pairs in " << folder;
  for (const auto& bin : bins) {
    Bytes body = ReadWhole(bin);
    Bytes expected = ReadWhole(std::filesystem::path(bin).replace_extension(".lzh"));
    Bytes packed = Pack(body);
    bool packOk = packed == expected;
    bool unpackOk = expected.size() >= LzhHeaderSize && Unpack(expected) == body;
    printf("vector %-12s %7zu -> %7zu bytes: pack %s, unpack %s\n", bin.stem().c_str(), body.size(),
           expected.size(), packOk ? "ok" : "DIFFERS", unpackOk ? "ok" : "DIFFERS");
    EXPECT_TRUE(packOk) << bin;
    EXPECT_TRUE(unpackOk) << bin;
  }
}

TEST(LzhufTest, EmptyBodyIsEightZeroBytes) {
  Bytes out;
  EXPECT_EQ(Pack({}, out, 64), 0);
  EXPECT_EQ(out, Bytes(8, 0));
}

TEST(LzhufTest, SpacesMatchTheInitialWindow) {
  // 60 spaces are one match of length 60 against the initial window: one
  // symbol and one position, a few bytes of code.
  Bytes packed = Pack(Bytes(60, ' '));
  EXPECT_EQ(U32At(packed, 0), 60u);
  EXPECT_LE(U32At(packed, 4), 3u);
  EXPECT_EQ(Unpack(packed), Bytes(60, ' '));
}

TEST(LzhufTest, RoundTripsBodiesOfManySizes) {
  std::mt19937 rng(1234);
  const size_t sizes[] = {1, 2, 3, 4, 59, 60, 61, 119, 4035, 4036, 4095, 4096, 4097, 8191, 30000, 100000};
  for (size_t size : sizes) {
    for (int kind = 0; kind < 3; kind++) {
      Bytes body(size);
      for (size_t i = 0; i < size; i++) {
        switch (kind) {
          case 0: body[i] = (BYTE)rng(); break;                        // incompressible
          case 1: body[i] = "track section turnout "[rng() % 22]; break;  // text-like
          default: body[i] = (BYTE)(i % 97 < 40 ? 0 : i % 7); break;  // long runs
        }
      }
      Bytes packed = Pack(body);
      ASSERT_EQ(Unpack(packed), body) << "size " << size << " kind " << kind;
    }
  }
}

TEST(LzhufTest, RoundTripsASkewedAlphabet) {
  // Fibonacci-distributed symbols in random order give a lopsided adaptive
  // tree that reaches the frequency limit and is rebuilt.
  Bytes body;
  unsigned a = 1, b = 1;
  for (int sym = 0; sym < 22; sym++) {
    body.insert(body.end(), a, (BYTE)(sym * 11));
    unsigned next = a + b;
    a = b;
    b = next;
  }
  std::shuffle(body.begin(), body.end(), std::mt19937(7));
  EXPECT_EQ(Unpack(Pack(body)), body);
}

TEST(LzhufTest, TruncatedCodeUnpacksToTheStatedLength) {
  Bytes body = ReadWhole(VectorFolder() / "text70k.bin");
  if (body.empty()) body.assign(70000, 'x');
  Bytes packed = Pack(body);
  for (DWORD keep : {8u, 9u, 100u, (DWORD)packed.size() / 2, (DWORD)packed.size() - 1}) {
    Bytes out = Unpack(packed, keep);
    ASSERT_EQ(out.size(), body.size());
    if (keep > 100) {
      EXPECT_TRUE(std::equal(body.begin(), body.begin() + 50, out.begin()));
    }
  }
}

TEST(LzhufTest, UnpackingMovesTheInputToTheEndOfTheCodeUsed) {
  // The code read ahead is given back: the read position ends where the
  // code ends, whatever follows it, and at the input's end when it is cut.
  Bytes body = ReadWhole(VectorFolder() / "cells.bin");
  if (body.empty()) body.assign(3000, 'c');
  Bytes packed = Pack(body);
  const DWORD codeEnd = (DWORD)packed.size();
  struct Case {
    DWORD inputBytes;  // of the packed form, then 16 bytes that follow it
    DWORD packedLength;
    DWORD wantPos;
  } cases[] = {
      {codeEnd, U32At(packed, 4), codeEnd},
      {codeEnd, 0xFFFFFFFFu, codeEnd},
      {codeEnd - 5, U32At(packed, 4), codeEnd - 5},
      {9, U32At(packed, 4), 9},
  };
  for (const Case& c : cases) {
    Bytes input(packed.begin(), packed.begin() + c.inputBytes);
    bool cut = c.inputBytes < codeEnd;
    if (!cut) input.insert(input.end(), 16, 0x77);
    Bytes out(body.size());
    CodecCursors = {input.data(), LzhHeaderSize, (DWORD)input.size(), out.data(), 0, (DWORD)out.size()};
    LzhDecode((DWORD)body.size(), c.packedLength);
    EXPECT_EQ(CodecCursors.inPos, c.wantPos) << c.inputBytes;
    if (!cut) {
      EXPECT_EQ(out, body);
    }
  }
}

TEST(LzhufTest, GarbageCodeNeverLeavesItsAreas) {
  std::mt19937 rng(99);
  for (int round = 0; round < 20; round++) {
    Bytes input(1 + rng() % 500);
    for (BYTE& c : input) c = (BYTE)rng();
    DWORD want = 1 + rng() % 20000;
    Bytes out(want);
    CodecCursors = {input.data(), 0, (DWORD)input.size(), out.data(), 0, want};
    EXPECT_EQ(LzhDecode(want, 0xFFFFFFFFu), 1);
    EXPECT_EQ(CodecCursors.outCount, want);
  }
}

TEST(LzhufTest, OutputCapacityIsNeverExceeded) {
  Bytes body(5000);
  std::mt19937 rng(5);
  for (BYTE& c : body) c = (BYTE)rng();
  Bytes full = Pack(body);

  // Packing into an area too small: nothing past it, the header still counts
  // every code byte, and the result says it did not fit.
  const DWORD capacity = 1000;
  Bytes area(capacity + 16, 0xA5);
  CodecCursors = {body.data(), 0, (DWORD)body.size(), area.data(), 0, capacity};
  EXPECT_EQ(LzhEncode((DWORD)body.size()), -1);
  EXPECT_EQ(CodecCursors.outCount, capacity);
  EXPECT_EQ(U32At(area, 4), U32At(full, 4));
  EXPECT_TRUE(std::equal(area.begin(), area.begin() + capacity, full.begin()));
  for (DWORD i = capacity; i < area.size(); i++) {
    ASSERT_EQ(area[i], 0xA5) << i;
  }

  // Unpacking into an area too small stops at its end.
  Bytes out(capacity + 16, 0x5A);
  CodecCursors = {full.data(), LzhHeaderSize, (DWORD)full.size(), out.data(), 0, capacity};
  EXPECT_EQ(LzhDecode((DWORD)body.size(), U32At(full, 4)), 0);
  EXPECT_EQ(CodecCursors.outCount, capacity);
  EXPECT_TRUE(std::equal(body.begin(), body.begin() + capacity, out.begin()));
  for (DWORD i = capacity; i < out.size(); i++) {
    ASSERT_EQ(out[i], 0x5A) << i;
  }
}

TEST(LzhufTest, PackingWithoutTreeMemoryLeavesTheHeaderOnly) {
  auto saved = LzhAllocHook;
  static int calls;
  for (int failAt = 0; failAt < 3; failAt++) {
    calls = failAt;
    LzhAllocHook = [](SIZE_T bytes) -> void* { return calls-- > 0 ? AllocTableBlock(bytes) : nullptr; };
    Bytes out;
    testing::internal::CaptureStderr();
    int result = Pack(Bytes(300, 'a'), out, 1000);
    std::string trace = testing::internal::GetCapturedStderr();
    EXPECT_EQ(result, 0);
    EXPECT_EQ(out, (Bytes{0x2C, 0x01, 0, 0, 0, 0, 0, 0}));
    EXPECT_NE(trace.find("Lempel Memory error"), std::string::npos);
  }
  LzhAllocHook = saved;
  EXPECT_EQ(Unpack(Pack(Bytes(300, 'a'))), Bytes(300, 'a'));
}

}  // namespace
