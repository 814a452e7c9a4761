// MPEG audio in memory: our own frame walk decides what the stream is and
// whether it is whole; libmpg123 turns the frames into 16-bit PCM.
#include <windows.h>

#include <mpg123.h>

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

namespace {

struct Header {
  int version;  // 1, 2 or 25
  int layer;
  int rate;
  int channels;
  int bitrate;
  uint32_t length;
  int samples;
  BYTE key[2];  // what every frame of one stream shares
};

bool parse_header(const BYTE* p, Header* h) {
  static const int kBitrates[2][3][15] = {
      {{0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448},
       {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384},
       {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320}},
      {{0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256},
       {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160},
       {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160}}};
  static const int kRates[3][3] = {{44100, 48000, 32000}, {22050, 24000, 16000}, {11025, 12000, 8000}};
  if (p[0] != 0xFF || (p[1] & 0xE0) != 0xE0) return false;
  int ver = (p[1] >> 3) & 3, lay = (p[1] >> 1) & 3;
  int bri = p[2] >> 4, sri = (p[2] >> 2) & 3, pad = (p[2] >> 1) & 1;
  if (ver == 1 || lay == 0 || bri == 0 || bri == 15 || sri == 3 || (p[3] & 3) == 2) return false;
  h->version = ver == 3 ? 1 : ver == 2 ? 2 : 25;
  h->layer = 4 - lay;
  int vi = h->version == 1 ? 0 : h->version == 2 ? 1 : 2;
  h->rate = kRates[vi][sri];
  h->bitrate = kBitrates[vi == 0 ? 0 : 1][h->layer - 1][bri];
  h->channels = (p[3] >> 6) == 3 ? 1 : 2;
  uint32_t bps = static_cast<uint32_t>(h->bitrate) * 1000;
  if (h->layer == 1) {
    h->length = (12 * bps / h->rate + pad) * 4;
    h->samples = 384;
  } else if (h->layer == 2 || h->version == 1) {
    h->length = 144 * bps / h->rate + pad;
    h->samples = 1152;
  } else {
    h->length = 72 * bps / h->rate + pad;
    h->samples = 576;
  }
  if (h->layer == 3 && h->version != 1) h->samples = 576;
  h->key[0] = p[1] & 0xFE;  // version and layer
  h->key[1] = p[2] & 0x0C;  // rate
  return true;
}

bool same_stream(const Header& a, const Header& b) { return a.key[0] == b.key[0] && a.key[1] == b.key[1]; }

bool header_at(const BYTE* d, size_t size, size_t pos, Header* h) {
  return pos + 4 <= size && parse_header(d + pos, h);
}

// A frame at pos that fits, followed by the end or by a frame of the same stream.
bool frame_starts(const BYTE* d, size_t size, size_t pos, Header* h) {
  if (!header_at(d, size, pos, h) || pos + h->length > size) return false;
  Header next;
  size_t at = pos + h->length;
  return at == size || (header_at(d, size, at, &next) && same_stream(*h, next));
}

// Skips ID3v2 tags; false when a tag claims more than there is.
bool skip_id3(const BYTE* d, size_t size, size_t* pos) {
  while (*pos + 10 <= size && std::memcmp(d + *pos, "ID3", 3) == 0) {
    const BYTE* t = d + *pos;
    if ((t[6] | t[7] | t[8] | t[9]) & 0x80) return false;
    size_t len = 10 + ((size_t(t[6]) << 21) | (size_t(t[7]) << 14) | (size_t(t[8]) << 7) | t[9]);
    if (t[5] & 0x10) len += 10;  // footer
    if (len > size - *pos) return false;
    *pos += len;
  }
  return true;
}

struct Walk {
  size_t start = 0;  // the first frame
  Header first{};
  DWORD frames = 0;
};

DWORD walk(const BYTE* d, size_t size, Walk* w) {
  size_t pos = 0;
  if (!skip_id3(d, size, &pos)) return MP3_E_NOTMPEG;
  Header h;
  bool cut = false;  // a frame header whose frame runs past the end
  while (pos < size && !frame_starts(d, size, pos, &h)) {
    if (header_at(d, size, pos, &h) && pos + h.length > size) cut = true;
    ++pos;
  }
  if (pos >= size) return cut ? MP3_E_TRUNCATED : MP3_E_NOTMPEG;
  w->start = pos;
  w->first = h;
  for (;;) {
    ++w->frames;
    pos += h.length;
    if (pos == size) break;
    Header next;
    if (header_at(d, size, pos, &next) && same_stream(w->first, next)) {
      if (pos + next.length > size) return MP3_E_TRUNCATED;
      h = next;
      continue;
    }
    if (size - pos < 4 && d[pos] == 0xFF) return MP3_E_TRUNCATED;
    // Damage or trailing data (a tag): go on at the next run of frames, if any.
    size_t at = pos + 1;
    while (at < size && !(frame_starts(d, size, at, &next) && same_stream(w->first, next))) ++at;
    if (at >= size) break;
    pos = at;
    h = next;
  }
  return MP3_OK;
}

void fill(const Walk& w, Mp3Info* info) {
  info->version = static_cast<DWORD>(w.first.version);
  info->layer = static_cast<DWORD>(w.first.layer);
  info->rate = static_cast<DWORD>(w.first.rate);
  info->channels = static_cast<DWORD>(w.first.channels);
  info->bitrate = static_cast<DWORD>(w.first.bitrate);
  info->frames = w.frames;
  info->durationMs = static_cast<DWORD>(uint64_t(w.frames) * w.first.samples * 1000 / w.first.rate);
}

struct Decoder {
  mpg123_handle* h = nullptr;
  ~Decoder() {
    if (h) mpg123_delete(h);
  }
};

}  // namespace

DWORD WINAPI Mp3Probe(const BYTE* data, DWORD size, Mp3Info* info) {
  if (!info) return MP3_E_PARAM;
  std::memset(info, 0, sizeof *info);
  if (!data || size == 0) return MP3_E_PARAM;
  Walk w;
  if (DWORD r = walk(data, size, &w)) return r;
  fill(w, info);
  return MP3_OK;
}

DWORD WINAPI Mp3Decode(const BYTE* data, DWORD size, DWORD maxFrames, SHORT** pcm, DWORD* frames, Mp3Info* info) {
  if (!pcm || !frames || !info) return MP3_E_PARAM;
  *pcm = nullptr;
  *frames = 0;
  if (DWORD r = Mp3Probe(data, size, info)) return r;
  Mp3Info probed = *info;
  std::memset(info, 0, sizeof *info);
  if (probed.layer != 3) return MP3_E_NOTLAYER3;

#if MPG123_API_VERSION < 46
  static std::once_flag once;
  std::call_once(once, [] { mpg123_init(); });
#endif
  Decoder dec;
  int err = MPG123_OK;
  dec.h = mpg123_new(nullptr, &err);
  if (!dec.h) return MP3_E_NOMEM;
  mpg123_param(dec.h, MPG123_ADD_FLAGS, MPG123_QUIET, 0);
  mpg123_format_none(dec.h);
  const long* rates = nullptr;
  size_t nrates = 0;
  mpg123_rates(&rates, &nrates);
  for (size_t i = 0; i < nrates; ++i) mpg123_format(dec.h, rates[i], MPG123_MONO | MPG123_STEREO, MPG123_ENC_SIGNED_16);
  if (mpg123_open_feed(dec.h) != MPG123_OK) return MP3_E_DECODE;

  Walk w;
  walk(data, size, &w);
  if (mpg123_feed(dec.h, data + w.start, size - w.start) != MPG123_OK) return MP3_E_NOMEM;

  std::vector<SHORT> out;
  // The cap counts frames of what the decoder gives, whose channels may differ
  // from the first frame header's (a tag frame, for one).
  uint64_t cap = UINT64_MAX;
  long rate = 0;
  int channels = 0;
  // Every round consumes a frame or ends; the bound only guards against a
  // decoder that would not.
  for (uint64_t round = 0, limit = uint64_t(probed.frames) * 2 + 16; round < limit; ++round) {
    off_t num = 0;
    unsigned char* audio = nullptr;
    size_t bytes = 0;
    int r = mpg123_decode_frame(dec.h, &num, &audio, &bytes);
    if (r == MPG123_NEW_FORMAT) {
      long fr;
      int ch, enc;
      mpg123_getformat(dec.h, &fr, &ch, &enc);
      if ((rate && (fr != rate || ch != channels)) || enc != MPG123_ENC_SIGNED_16) return MP3_E_DECODE;
      rate = fr;
      channels = ch;
      if (maxFrames) cap = uint64_t(maxFrames) * uint64_t(ch);
      continue;
    }
    if (r == MPG123_NEED_MORE || r == MPG123_DONE) break;
    if (r != MPG123_OK || channels == 0) return MP3_E_DECODE;
    size_t n = bytes / sizeof(SHORT);
    if (out.size() + n > cap) n = static_cast<size_t>(cap - out.size());
    const SHORT* s = reinterpret_cast<const SHORT*>(audio);
    out.insert(out.end(), s, s + n);
    if (out.size() >= cap) break;
  }
  if (channels == 0 || out.empty()) return MP3_E_DECODE;
  out.resize(out.size() - out.size() % channels);

  SHORT* buf = static_cast<SHORT*>(std::malloc(out.size() * sizeof(SHORT)));
  if (!buf) return MP3_E_NOMEM;
  std::memcpy(buf, out.data(), out.size() * sizeof(SHORT));
  *pcm = buf;
  *frames = static_cast<DWORD>(out.size() / channels);
  *info = probed;
  info->rate = static_cast<DWORD>(rate);
  info->channels = static_cast<DWORD>(channels);
  return MP3_OK;
}

void WINAPI Mp3Free(SHORT* pcm) { std::free(pcm); }
