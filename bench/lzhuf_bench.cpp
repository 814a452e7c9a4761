// Packing and unpacking of layout-sized bodies.
#include "model/lzhuf.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<BYTE>;

Bytes Vector(const char* name) {
  const char* env = getenv("LZHUF_VECTORS");
  std::string folder = env && *env ? env : KOLV_SOURCE_DIR "/../shared/testdata/lzhuf";
  std::ifstream f(folder + "/" + name + ".bin", std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(f), {});
}

Bytes Pack(const Bytes& body) {
  Bytes out(body.size() + body.size() / 8 + 64);
  CodecCursors = {body.data(), 0, (DWORD)body.size(), out.data(), 0, (DWORD)out.size()};
  LzhEncode((DWORD)body.size());
  out.resize(CodecCursors.outCount);
  return out;
}

void BM_Pack(benchmark::State& state, const char* name) {
  Bytes body = Vector(name);
  if (body.empty()) return state.SkipWithError("vector missing");
  for (auto _ : state) benchmark::DoNotOptimize(Pack(body).size());
  state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)body.size());
}

void BM_Unpack(benchmark::State& state, const char* name) {
  Bytes body = Vector(name);
  if (body.empty()) return state.SkipWithError("vector missing");
  Bytes packed = Pack(body);
  Bytes out(body.size());
  DWORD code = packed[4] | packed[5] << 8 | packed[6] << 16 | (DWORD)packed[7] << 24;
  for (auto _ : state) {
    CodecCursors = {packed.data(), LzhHeaderSize, (DWORD)packed.size(), out.data(), 0, (DWORD)out.size()};
    benchmark::DoNotOptimize(LzhDecode((DWORD)body.size(), code));
  }
  state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)body.size());
}

BENCHMARK_CAPTURE(BM_Pack, cells, "cells")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Unpack, cells, "cells")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Pack, text70k, "text70k")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Unpack, text70k, "text70k")->Unit(benchmark::kMillisecond);

}  // namespace
