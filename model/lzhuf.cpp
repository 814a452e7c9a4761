// LZHUF codec: LZSS over a 4096-byte ring with binary-tree match finding,
// symbols coded with an adaptive Huffman tree, match positions with a fixed
// prefix code for their upper 6 bits.
#include "model/lzhuf.h"

#include "model/tables.h"

#include <algorithm>
#include <cstring>

CodecCursorsRecord CodecCursors;
void* (*LzhAllocHook)(SIZE_T bytes) = AllocTableBlock;

namespace {

constexpr int N = 4096;             // window size
constexpr int F = 60;               // look-ahead
constexpr int Threshold = 2;        // longest match still sent as literals
constexpr int Nil = N;              // "no node" in the search trees
constexpr int NChar = 256 - Threshold + F;  // 314 symbols
constexpr int T = NChar * 2 - 1;    // 627 tree nodes
constexpr int R = T - 1;            // root
constexpr unsigned MaxFreq = 0x8000;
constexpr SIZE_T TreeBytes = 10240;  // per search-tree array
static_assert(TreeBytes / 2 >= N + 257);

// The model and the window: one packing or unpacking at a time.
BYTE Window[N + F - 1];
WORD Freq[T + 1];
WORD Parent[T + NChar];  // parent of a node; Parent[T + c] is the node of leaf c
WORD Son[T];             // left son of an internal node, or T + c for leaf c

// The position code: lengths of the codes of the upper 6 bits (1 of 3 bits,
// 3 of 4, 8 of 5, 12 of 6, 24 of 7, 16 of 8), codes canonical in that order.
struct PositionTables {
  BYTE codeLen[64];
  BYTE code[64];     // left-aligned in 8 bits
  BYTE decUpper[256];  // by the next 8 bits: the upper 6 bits
  BYTE decLen[256];    // by the next 8 bits: the code length
  constexpr PositionTables() : codeLen(), code(), decUpper(), decLen() {
    const int counts[6] = {1, 3, 8, 12, 24, 16};
    int n = 0;
    unsigned next = 0;  // next code, left-aligned in 8 bits
    for (int len = 3; len <= 8; len++) {
      for (int k = 0; k < counts[len - 3]; k++, n++) {
        codeLen[n] = (BYTE)len;
        code[n] = (BYTE)next;
        unsigned span = 1u << (8 - len);
        for (unsigned b = next; b < next + span; b++) {
          decUpper[b] = (BYTE)n;
          decLen[b] = (BYTE)len;
        }
        next += span;
      }
    }
  }
};
constexpr PositionTables Positions;

// Search trees of the encoder, by window position; roots at N + 1 + byte.
WORD* LeftSon;
WORD* RightSon;
WORD* Dad;
int MatchPosition;
int MatchLength;

// Bit output and input.
DWORD CodeBytes;  // code bytes produced, stored or not
bool OutOverflow;
DWORD PutBuffer;
int PutCount;
DWORD InEnd;

void StartModel() {
  for (int i = 0; i < NChar; i++) {
    Freq[i] = 1;
    Son[i] = (WORD)(i + T);
    Parent[i + T] = (WORD)i;
  }
  for (int i = 0, j = NChar; j <= R; i += 2, j++) {
    Freq[j] = (WORD)(Freq[i] + Freq[i + 1]);
    Son[j] = (WORD)i;
    Parent[i] = Parent[i + 1] = (WORD)j;
  }
  Freq[T] = 0xFFFF;  // sentinel for the sibling search of UpdateModel
  Parent[R] = 0;
}

void StartWindow() {
  memset(Window, ' ', N - F);
  memset(Window + N - F, 0, sizeof Window - (N - F));
}

// Halves every leaf frequency and rebuilds the tree from the leaves.
void RebuildTree() {
  int j = 0;
  for (int i = 0; i < T; i++) {
    if (Son[i] >= T) {
      Freq[j] = (WORD)((Freq[i] + 1) / 2);
      Son[j] = Son[i];
      j++;
    }
  }
  for (int i = 0, j = NChar; j < T; i += 2, j++) {
    unsigned f = Freq[i] + Freq[i + 1];
    int k = j - 1;
    while (f < Freq[k]) k--;
    k++;
    memmove(&Freq[k + 1], &Freq[k], (j - k) * sizeof(WORD));
    Freq[k] = (WORD)f;
    memmove(&Son[k + 1], &Son[k], (j - k) * sizeof(WORD));
    Son[k] = (WORD)i;
  }
  for (int i = 0; i < T; i++) {
    int k = Son[i];
    if (k >= T)
      Parent[k] = (WORD)i;
    else
      Parent[k] = Parent[k + 1] = (WORD)i;
  }
}

// Counts symbol c and restores the sibling order of the frequencies.
void UpdateModel(int c) {
  if (Freq[R] == MaxFreq) RebuildTree();
  c = Parent[c + T];
  do {
    unsigned k = ++Freq[c];
    int l = c + 1;
    if (k > Freq[l]) {
      while (k > Freq[++l]) {
      }
      l--;
      Freq[c] = Freq[l];
      Freq[l] = (WORD)k;
      int i = Son[c];
      Parent[i] = (WORD)l;
      if (i < T) Parent[i + 1] = (WORD)l;
      int j = Son[l];
      Son[l] = (WORD)i;
      Parent[j] = (WORD)c;
      if (j < T) Parent[j + 1] = (WORD)c;
      Son[c] = (WORD)j;
      c = l;
    }
  } while ((c = Parent[c]) != 0);
}

void StoreByte(BYTE b) {
  if (CodecCursors.outCount < CodecCursors.outCapacity)
    CodecCursors.outStart[CodecCursors.outCount++] = b;
  else
    OutOverflow = true;
}

void StoreU32At(DWORD at, DWORD v) {
  for (int i = 0; i < 4; i++, v >>= 8)
    if (at + i < CodecCursors.outCapacity) CodecCursors.outStart[at + i] = (BYTE)v;
}

// Appends the low `count` bits of `bits` (count <= 24), first bit highest.
void PutBits(DWORD bits, int count) {
  PutBuffer = (PutBuffer << count) | (bits & ((1u << count) - 1));
  PutCount += count;
  while (PutCount >= 8) {
    PutCount -= 8;
    StoreByte((BYTE)(PutBuffer >> PutCount));
    CodeBytes++;
  }
}

void FlushBits() {
  if (PutCount > 0) PutBits(0, 8 - PutCount);
}

void EncodeChar(int c) {
  // The code is the path from the root down: gather it leaf first.
  BYTE path[T];
  int depth = 0;
  for (int k = Parent[c + T]; k != R; k = Parent[k]) path[depth++] = (BYTE)(k & 1);
  while (depth > 0) {
    DWORD bits = 0;
    int n = 0;
    while (depth > 0 && n < 24) bits = (bits << 1) | path[--depth], n++;
    PutBits(bits, n);
  }
  UpdateModel(c);
}

void EncodePosition(int position) {
  int upper = position >> 6;
  PutBits(Positions.code[upper] >> (8 - Positions.codeLen[upper]), Positions.codeLen[upper]);
  PutBits(position & 0x3F, 6);
}

void InitTrees() {
  for (int i = N + 1; i <= N + 256; i++) RightSon[i] = Nil;
  for (int i = 0; i < N; i++) Dad[i] = Nil;
}

// Number of leading bytes (1..F) in which two window strings agree, their
// first bytes being equal, and the sign of their first difference (0 when
// they agree throughout); compared eight bytes at a time, the last word
// overlapping the one before it.
inline int MatchingPrefix(const BYTE* a, const BYTE* b, int* cmp) {
  for (int i = 1;; i += 8) {
    if (i > F - 8) i = F - 8;
    uint64_t x, y;
    memcpy(&x, a + i, 8);
    memcpy(&y, b + i, 8);
    if (x != y) {
      int k = __builtin_ctzll(x ^ y) / 8;
      *cmp = (int)(BYTE)(x >> (8 * k)) - (int)(BYTE)(y >> (8 * k));
      return i + k;
    }
    if (i == F - 8) {
      *cmp = 0;
      return F;
    }
  }
}
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "MatchingPrefix reads words little-endian");

// Inserts the string at window position r into the trees and finds the
// longest match for it (the nearest among equals); a full-length match
// replaces the old node.
void InsertNode(int r) {
  const BYTE* key = &Window[r];
  int p = N + 1 + key[0];
  int cmp = 1;
  RightSon[r] = LeftSon[r] = Nil;
  MatchLength = 0;
  for (;;) {
    if (cmp >= 0) {
      if (RightSon[p] == Nil) {
        RightSon[p] = (WORD)r;
        Dad[r] = (WORD)p;
        return;
      }
      p = RightSon[p];
    } else {
      if (LeftSon[p] == Nil) {
        LeftSon[p] = (WORD)r;
        Dad[r] = (WORD)p;
        return;
      }
      p = LeftSon[p];
    }
    int i = MatchingPrefix(key, &Window[p], &cmp);
    if (i > Threshold) {
      int position = ((r - p) & (N - 1)) - 1;
      if (i > MatchLength) {
        MatchPosition = position;
        if ((MatchLength = i) >= F) break;
      } else if (i == MatchLength && position < MatchPosition) {
        MatchPosition = position;
      }
    }
  }
  Dad[r] = Dad[p];
  LeftSon[r] = LeftSon[p];
  RightSon[r] = RightSon[p];
  Dad[LeftSon[p]] = (WORD)r;
  Dad[RightSon[p]] = (WORD)r;
  if (RightSon[Dad[p]] == p)
    RightSon[Dad[p]] = (WORD)r;
  else
    LeftSon[Dad[p]] = (WORD)r;
  Dad[p] = Nil;
}

void DeleteNode(int p) {
  if (Dad[p] == Nil) return;
  int q;
  if (RightSon[p] == Nil) {
    q = LeftSon[p];
  } else if (LeftSon[p] == Nil) {
    q = RightSon[p];
  } else {
    q = LeftSon[p];
    if (RightSon[q] != Nil) {
      do q = RightSon[q];
      while (RightSon[q] != Nil);
      RightSon[Dad[q]] = LeftSon[q];
      Dad[LeftSon[q]] = Dad[q];
      LeftSon[q] = LeftSon[p];
      Dad[LeftSon[p]] = (WORD)q;
    }
    RightSon[q] = RightSon[p];
    Dad[RightSon[p]] = (WORD)q;
  }
  Dad[q] = Dad[p];
  if (RightSon[Dad[p]] == p)
    RightSon[Dad[p]] = (WORD)q;
  else
    LeftSon[Dad[p]] = (WORD)q;
  Dad[p] = Nil;
}

int NextInputByte(DWORD& remaining) {
  if (remaining == 0 || CodecCursors.inPos >= CodecCursors.inLimit) return -1;
  remaining--;
  return CodecCursors.inStart[CodecCursors.inPos++];
}

// The three tree arrays of one packing, released when it ends.
struct TreeMemory {
  bool Get() {
    LeftSon = (WORD*)LzhAllocHook(TreeBytes);
    RightSon = LeftSon ? (WORD*)LzhAllocHook(TreeBytes) : nullptr;
    Dad = RightSon ? (WORD*)LzhAllocHook(TreeBytes) : nullptr;
    return Dad != nullptr;
  }
  ~TreeMemory() {
    FreeTableBlock(LeftSon);
    FreeTableBlock(RightSon);
    FreeTableBlock(Dad);
    LeftSon = RightSon = Dad = nullptr;
  }
};

void PackWindow(DWORD& remaining) {
  StartModel();
  InitTrees();
  StartWindow();
  int s = 0;
  int r = N - F;
  int len = 0;
  for (int c; len < F && (c = NextInputByte(remaining)) >= 0; len++) Window[r + len] = (BYTE)c;
  for (int i = 1; i <= F; i++) InsertNode(r - i);
  InsertNode(r);
  do {
    if (MatchLength > len) MatchLength = len;
    if (MatchLength <= Threshold) {
      MatchLength = 1;
      EncodeChar(Window[r]);
    } else {
      EncodeChar(255 - Threshold + MatchLength);
      EncodePosition(MatchPosition);
    }
    int lastMatchLength = MatchLength;
    int i = 0;
    for (int c; i < lastMatchLength && (c = NextInputByte(remaining)) >= 0; i++) {
      DeleteNode(s);
      Window[s] = (BYTE)c;
      if (s < F - 1) Window[s + N] = (BYTE)c;
      s = (s + 1) & (N - 1);
      r = (r + 1) & (N - 1);
      InsertNode(r);
    }
    while (i++ < lastMatchLength) {
      DeleteNode(s);
      s = (s + 1) & (N - 1);
      r = (r + 1) & (N - 1);
      if (--len) InsertNode(r);
    }
  } while (len > 0);
  FlushBits();
}

// Code bits are taken from a 64-bit store filled eight bytes ahead, the first
// bit highest; past the input end the fill is zero bits. The input position
// is set at the end to the bytes the code actually used.
uint64_t BitStore;
int BitsHeld;
uint64_t FillerBytes;  // zero bytes put in past the input end

inline void FillBits() {
  while (BitsHeld <= 56) {
    uint64_t b = 0;
    if (CodecCursors.inPos < InEnd)
      b = CodecCursors.inStart[CodecCursors.inPos++];
    else
      FillerBytes++;
    BitStore |= b << (56 - BitsHeld);
    BitsHeld += 8;
  }
}

inline unsigned GetBit() {
  if (BitsHeld == 0) FillBits();
  unsigned bit = (unsigned)(BitStore >> 63);
  BitStore <<= 1;
  BitsHeld--;
  return bit;
}

inline unsigned GetBits(int count) {
  if (BitsHeld < count) FillBits();
  unsigned v = (unsigned)(BitStore >> (64 - count));
  BitStore <<= count;
  BitsHeld -= count;
  return v;
}

int DecodeChar() {
  unsigned c = Son[R];
  while (c < T) c = Son[c + GetBit()];
  c -= T;
  UpdateModel((int)c);
  return (int)c;
}

int DecodePosition() {
  unsigned first = GetBits(8);
  int len = Positions.decLen[first];
  unsigned low = GetBits(len - 2);  // 8 bits read; the code and 6 plain bits make len + 6
  low |= (first << (len - 2));
  return (Positions.decUpper[first] << 6) | (int)(low & 0x3F);
}

}  // namespace

int LzhEncode(DWORD unpackedLength) {
  DWORD available = CodecCursors.inPos < CodecCursors.inLimit ? CodecCursors.inLimit - CodecCursors.inPos : 0;
  if (unpackedLength > available) unpackedLength = available;
  DWORD headerAt = CodecCursors.outCount;
  OutOverflow = false;
  for (int i = 0; i < 4; i++) StoreByte((BYTE)(unpackedLength >> (8 * i)));
  for (int i = 0; i < 4; i++) StoreByte(0);
  if (unpackedLength == 0) return 0;

  TreeMemory trees;
  if (!trees.Get()) {
    TracePrintf("Lempel Memory error");
    return 0;
  }
  CodeBytes = 0;
  PutBuffer = 0;
  PutCount = 0;
  DWORD remaining = unpackedLength;
  PackWindow(remaining);
  StoreU32At(headerAt + 4, CodeBytes);
  return OutOverflow ? -1 : 1;
}

int LzhDecode(DWORD unpackedLength, DWORD packedLength) {
  InEnd = CodecCursors.inLimit;
  if (CodecCursors.inPos < InEnd && InEnd - CodecCursors.inPos > packedLength)
    InEnd = CodecCursors.inPos + packedLength;
  const DWORD inStart = CodecCursors.inPos;
  BitStore = 0;
  BitsHeld = 0;
  FillerBytes = 0;
  StartModel();
  StartWindow();
  int r = N - F;
  DWORD capacityLeft = CodecCursors.outCapacity > CodecCursors.outCount ? CodecCursors.outCapacity - CodecCursors.outCount : 0;
  DWORD want = unpackedLength < capacityLeft ? unpackedLength : capacityLeft;
  BYTE* out = CodecCursors.outStart + CodecCursors.outCount;
  DWORD count = 0;
  while (count < want) {
    int c = DecodeChar();
    if (c < 256) {
      out[count++] = (BYTE)c;
      Window[r] = (BYTE)c;
      r = (r + 1) & (N - 1);
    } else {
      int from = (r - DecodePosition() - 1) & (N - 1);
      int len = c - 255 + Threshold;
      for (int k = 0; k < len && count < want; k++) {
        BYTE b = Window[(from + k) & (N - 1)];
        out[count++] = b;
        Window[r] = b;
        r = (r + 1) & (N - 1);
      }
    }
  }
  CodecCursors.outCount += count;
  if (inStart < InEnd) {
    uint64_t taken = (CodecCursors.inPos - inStart + FillerBytes) * 8 - (uint64_t)BitsHeld;
    CodecCursors.inPos = inStart + (DWORD)std::min<uint64_t>((taken + 7) / 8, InEnd - inStart);
  }
  return count == unpackedLength ? 1 : 0;
}
