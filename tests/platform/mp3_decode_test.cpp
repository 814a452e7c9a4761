/*
 * Checks Mp3Probe and Mp3Decode against recorded tones, damaged input and noise. Each decode goes
 * through Pcm, which keeps the result code, samples and stream info together and frees the buffer
 * when it leaves scope. Tones are judged by measurement, not sample by sample: zero crossings give
 * the pitch and the peak gives the loudness, both taken away from the ends of the sound. The
 * random inputs use fixed seeds, so a failure repeats.
 */
#include <windows.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace {

// A file that cannot be opened gives an empty vector, not an error.
std::vector<BYTE> fixture(const std::string& name) {
  std::ifstream f(std::string(KOLV_SOURCE_DIR) + "/tests/data/mp3/" + name, std::ios::binary);
  return {std::istreambuf_iterator<char>(f), {}};
}

// Owns p, so pass it by reference: a copy would free the same buffer twice.
struct Pcm {
  SHORT* p = nullptr;
  DWORD frames = 0;
  Mp3Info info{};
  DWORD rc = 0;
  Pcm(const std::vector<BYTE>& d, DWORD max = 0) {
    // Empty input goes in as a null pointer with size 0, which the refusal test expects to give
    // MP3_E_PARAM. A max of 0 sets no cap.
    rc = Mp3Decode(d.empty() ? nullptr : d.data(), static_cast<DWORD>(d.size()), max, &p, &frames, &info);
  }
  ~Pcm() { Mp3Free(p); }
};

// Zero crossings per second of one channel, in the middle half.
double crossings_per_second(const Pcm& x, DWORD ch) {
  // For 22050 frames this is 5512 to 16538, a quarter second at 44100 Hz; a 1000 Hz tone crosses
  // about 500 times there, giving about 2000 per second.
  DWORD from = x.frames / 4, to = x.frames - x.frames / 4;
  int n = 0;
  for (DWORD i = from + 1; i < to; ++i) {
    SHORT a = x.p[(i - 1) * x.info.channels + ch], b = x.p[i * x.info.channels + ch];
    // Zero counts as positive, so a sample exactly on the axis does not add a second crossing.
    if ((a < 0) != (b < 0)) ++n;
  }
  return n * double(x.info.rate) / (to - from);
}

int peak(const Pcm& x, DWORD ch) {
  int m = 0;
  for (DWORD i = x.frames / 4; i < x.frames - x.frames / 4; ++i) m = std::max(m, std::abs(x.p[i * x.info.channels + ch]));
  return m;
}

TEST(Mp3, ToneFilesProbeAndDecodeToTheirLengthRateAndChannels) {
  struct Case {
    const char* file;
    DWORD version, rate, channels, frames;
    double slack;  // MPEG-1 files come out exact (the encoder's delay and padding are cut)
    double hz[2];
  } cases[] = {
      {"tone_1k_mono_44100.mp3", 1, 44100, 1, 22050, 0, {1000, 0}},
      {"tone_stereo_44100.mp3", 1, 44100, 2, 17640, 0, {1000, 500}},
      {"tone_1k_mono_48000.mp3", 1, 48000, 1, 14400, 0, {1000, 0}},
      {"tone_1k_mono_22050.mp3", 2, 22050, 1, 6615, 1600, {1000, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    auto d = fixture(c.file);
    ASSERT_FALSE(d.empty());
    Mp3Info info{};
    ASSERT_EQ(Mp3Probe(d.data(), static_cast<DWORD>(d.size()), &info), static_cast<DWORD>(MP3_OK));
    EXPECT_EQ(info.layer, 3u);
    EXPECT_EQ(info.version, c.version);
    EXPECT_EQ(info.rate, c.rate);
    EXPECT_EQ(info.channels, c.channels);
    // The frame count covers the tone (plus the encoder's header frame and padding).
    EXPECT_GE(uint64_t(info.durationMs) * c.rate / 1000, c.frames);
    EXPECT_LE(info.durationMs, c.frames * 1000 / c.rate + 120);

    Pcm x(d);
    ASSERT_EQ(x.rc, static_cast<DWORD>(MP3_OK));
    EXPECT_EQ(x.info.rate, c.rate);
    EXPECT_EQ(x.info.channels, c.channels);
    EXPECT_NEAR(double(x.frames), double(c.frames), c.slack);
    for (DWORD ch = 0; ch < c.channels; ++ch) {
      // A sine crosses zero twice a period, hence 2 * hz. In the stereo file channel 0 must give
      // about 2000 and channel 1 about 1000, so swapped channels fail.
      EXPECT_NEAR(crossings_per_second(x, ch), 2 * c.hz[ch], 2 * c.hz[ch] * 0.02) << "channel " << ch;
      // Half of full scale, give or take about a tenth for the lossy coding.
      EXPECT_NEAR(peak(x, ch), 16384, 1700) << "channel " << ch;
    }
  }
}

TEST(Mp3, OutputCapIsHonoured) {
  Pcm x(fixture("tone_stereo_44100.mp3"), 1000);
  ASSERT_EQ(x.rc, static_cast<DWORD>(MP3_OK));
  // The cap counts frames, not single samples: 1000 stereo frames are 2000 SHORTs.
  EXPECT_EQ(x.frames, 1000u);
  // A stereo tag frame before mono audio: the cap counts the decoded frames.
  Pcm y(fixture("stereo_tag_then_mono.mp3"), 100);
  ASSERT_EQ(y.rc, static_cast<DWORD>(MP3_OK));
  EXPECT_EQ(y.info.channels, 1u);
  EXPECT_EQ(y.frames, 100u);
}

std::vector<BYTE> layer2_stream(int frames) {
  // MPEG-1 Layer II, 128 kbit/s, 44100 Hz, mono: 417-byte frames.
  std::vector<BYTE> d;
  for (int i = 0; i < frames; ++i) {
    // 144 * 128000 / 44100 is 417.9, cut to 417 without padding. The length must match the header,
    // or the next header is not where the parser looks.
    std::vector<BYTE> f(417, 0);
    f[0] = 0xFF, f[1] = 0xFD, f[2] = 0x80, f[3] = 0xC0;
    d.insert(d.end(), f.begin(), f.end());
  }
  return d;
}

TEST(Mp3, RefusesWhatIsNotAWholeLayerThreeStream) {
  auto mono = fixture("tone_1k_mono_44100.mp3");
  std::vector<BYTE> cut(mono.begin(), mono.begin() + mono.size() / 2);
  // The four 0x7F bytes are a size of seven bits each, 268435455 in all, so the frame header after
  // them counts as part of the tag.
  std::vector<BYTE> tag = {'I', 'D', '3', 4, 0, 0, 0x7F, 0x7F, 0x7F, 0x7F, 0xFF, 0xFB, 0x50, 0xC4};
  std::mt19937 rng(7);
  std::vector<BYTE> noise(8192);
  for (auto& b : noise) b = static_cast<BYTE>(rng());
  std::vector<BYTE> text = {'n', 'o', 't', ' ', 'a', 'n', ' ', 'm', 'p', '3'};

  struct Case {
    const char* what;
    std::vector<BYTE> data;
    // Kept apart because Layer II passes the probe but is refused by the decoder.
    DWORD probe, decode;
  } cases[] = {
      {"empty", {}, MP3_E_PARAM, MP3_E_PARAM},
      {"text", text, MP3_E_NOTMPEG, MP3_E_NOTMPEG},
      {"random bytes", noise, MP3_E_NOTMPEG, MP3_E_NOTMPEG},
      {"tag longer than the data", tag, MP3_E_NOTMPEG, MP3_E_NOTMPEG},
      {"cut inside a frame", cut, MP3_E_TRUNCATED, MP3_E_TRUNCATED},
      {"layer II", layer2_stream(5), MP3_OK, MP3_E_NOTLAYER3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Mp3Info info{};
    // A nonzero mark, so the check below proves that a failed probe clears info.
    info.rate = 1;
    EXPECT_EQ(Mp3Probe(c.data.empty() ? nullptr : c.data.data(), static_cast<DWORD>(c.data.size()), &info), c.probe);
    if (c.probe != MP3_OK) {
      EXPECT_EQ(info.rate, 0u);
    }
    Pcm x(c.data);
    EXPECT_EQ(x.rc, c.decode);
    EXPECT_EQ(x.p, nullptr);
    EXPECT_EQ(x.frames, 0u);
  }
  Mp3Info info{};
  auto l2 = layer2_stream(5);
  ASSERT_EQ(Mp3Probe(l2.data(), static_cast<DWORD>(l2.size()), &info), static_cast<DWORD>(MP3_OK));
  EXPECT_EQ(info.layer, 2u);
  EXPECT_EQ(info.frames, 5u);
  EXPECT_EQ(Mp3Probe(l2.data(), static_cast<DWORD>(l2.size()), nullptr), static_cast<DWORD>(MP3_E_PARAM));
}

// Any prefix of a real file and random data with a frame header in front are
// handled without a crash or a read past the end (the sanitizers watch), and
// only ever decode to something sane.
TEST(Mp3, PrefixesAndNoiseNeverMisbehave) {
  auto stereo = fixture("tone_stereo_44100.mp3");
  // The odd step moves the cut to varying places within the frames.
  for (size_t n = 1; n < stereo.size(); n += 37) {
    std::vector<BYTE> part(stereo.begin(), stereo.begin() + n);
    Pcm x(part);
    EXPECT_TRUE(x.rc == MP3_OK || x.rc == MP3_E_TRUNCATED || x.rc == MP3_E_NOTMPEG || x.rc == MP3_E_DECODE) << n;
    if (x.rc == MP3_OK) {
      // Allows two frames of 1152 samples beyond the tone's own length.
      EXPECT_LE(x.frames, 17640u + 2 * 1152u);
    }
  }
  std::mt19937 rng(11);
  for (int i = 0; i < 40; ++i) {
    std::vector<BYTE> d(1 + rng() % 3000);
    for (auto& b : d) b = static_cast<BYTE>(rng());
    // Every second buffer gets the header; the size test keeps the four writes in bounds.
    if (d.size() > 4 && i % 2) d[0] = 0xFF, d[1] = 0xFB, d[2] = 0x90, d[3] = 0x64;
    Pcm x(d);
    EXPECT_NE(x.rc, static_cast<DWORD>(MP3_OK)) << i;
  }
}

}  // namespace
