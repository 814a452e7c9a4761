#include "audio/audio_wav.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "audio/sound_config.h"
#include "model/config.h"
#include "platform/test/test_dialogs.h"
#include "platform/test/test_shell.h"
#include "resources/ids.h"
#include "sound_fixture.h"
#include "ui/startup.h"

namespace fs = std::filesystem;
using namespace sound_test;

namespace {

HRESULT ReadWav(CAudioWav& w, const std::vector<BYTE>& file) {
  return w.ReadWavData(file.data(), static_cast<DWORD>(file.size()));
}

std::vector<int16_t> Decoded(const CAudioWav& w) {
  return std::vector<int16_t>(w.Pcm, w.Pcm + w.Frames * static_cast<DWORD>(w.Channels));
}

// Every sample as sox decodes it (sox decodes whole ADPCM blocks; the
// "fact" count of 8820 frames ends our output where the source ended).
TEST(WavDecodeTest, MatchesSoxSampleForSample) {
  struct Row {
    const char* name;
    int channels;
  } rows[] = {{"pcm16_mono", 1}, {"pcm16_stereo", 2}, {"ima_mono", 1},
              {"ima_stereo", 2}, {"ms_mono", 1},     {"ms_stereo", 2}};
  for (const Row& r : rows) {
    CAudioWav w;
    ASSERT_EQ(w.ReadWavFile(Fixture(std::string(r.name) + ".wav").c_str()), WAV_OK) << r.name;
    EXPECT_EQ(w.Channels, r.channels) << r.name;
    EXPECT_EQ(w.Frames, 8820u) << r.name;
    std::vector<int16_t> want = ReadS16(Fixture(std::string(r.name) + ".s16"));
    ASSERT_GE(want.size(), w.Frames * static_cast<size_t>(r.channels)) << r.name;
    want.resize(w.Frames * static_cast<size_t>(r.channels));
    std::vector<int16_t> got = Decoded(w);
    size_t mismatches = 0, first = 0;
    for (size_t i = 0; i < want.size(); ++i)
      if (got[i] != want[i] && mismatches++ == 0) first = i;
    EXPECT_EQ(mismatches, 0u) << r.name << " first at " << first;
  }
}

// The MP3 decoding against sox's (another decoder, which keeps the encoder's
// delay): the best alignment within 3000 samples, then a bound on the error.
TEST(WavDecodeTest, Mp3MatchesSoxAfterAlignment) {
  for (int channels : {1, 2}) {
    std::string name = channels == 1 ? "mp3_mono" : "mp3_stereo";
    CAudioWav w;
    ASSERT_EQ(w.ReadMp3File(Fixture(name + ".mp3").c_str()), WAV_OK) << name;
    ASSERT_EQ(w.Channels, channels);
    // The source had 8820 frames; the decoder drops the encoder's delay and
    // padding that the stream's header announces.
    EXPECT_NEAR(static_cast<double>(w.Frames), 8820.0, 1152.0) << name;
    std::vector<int16_t> ref = ReadS16(Fixture(name + ".s16"));
    std::vector<int16_t> got = Decoded(w);
    size_t refFrames = ref.size() / channels;
    double bestErr = 1e30;
    int bestLag = 0;
    for (int lag = -3000; lag <= 3000; ++lag) {
      double err = 0;
      size_t n = 0;
      for (size_t i = 0; i < w.Frames; i += 7) {
        long j = static_cast<long>(i) + lag;
        if (j < 0 || static_cast<size_t>(j) >= refFrames) continue;
        err += std::abs(got[i * channels] - ref[j * channels]);
        ++n;
      }
      if (n > w.Frames / 14 && err / n < bestErr) {
        bestErr = err / n;
        bestLag = lag;
      }
    }
    double sq = 0;
    int worst = 0;
    size_t n = 0;
    for (size_t i = 0; i < w.Frames; ++i) {
      long j = static_cast<long>(i) + bestLag;
      if (j < 0 || static_cast<size_t>(j) >= refFrames) continue;
      for (int c = 0; c < channels; ++c) {
        int d = got[i * channels + c] - ref[j * channels + c];
        sq += d * d;
        worst = std::max(worst, std::abs(d));
        ++n;
      }
    }
    // Two decoders of one stream differ by their rounding only: a sample at
    // most 2 apart, well under 1 on average (signal RMS about 7500).
    ASSERT_GT(n, 8000u);
    EXPECT_LE(worst, 2) << name << " lag " << bestLag;
    EXPECT_LT(std::sqrt(sq / n), 0.5) << name << " lag " << bestLag;
  }
}

// A 24-bit file keeps the upper two bytes of each sample (the plain format
// header, built here: the extensible one is refused).
TEST(WavDecodeTest, Pcm24KeepsUpperTwoBytes) {
  for (WORD channels : {1, 2}) {
    std::vector<BYTE> body;
    for (int i = 0; i < 300; ++i) body.push_back(static_cast<BYTE>(i * 37 + 11));
    CAudioWav w;
    ASSERT_EQ(ReadWav(w, MakeWav(1, channels, 44100, static_cast<WORD>(3 * channels), 24, {}, {{"data", body}})),
              WAV_OK);
    // 100 samples: 200 bytes, already even and a whole number of frames.
    ASSERT_EQ(w.Frames, 100u / channels);
    for (DWORD i = 0; i < 100; ++i)
      ASSERT_EQ(w.Pcm[i], static_cast<int16_t>(body[3 * i + 1] | body[3 * i + 2] << 8)) << i;
  }
}

// Block sizes: IMA 1 + 2 x 252 samples per 256 bytes, Microsoft 2 + 2 x 249;
// a "fact" count larger than the data can give is not honoured.
TEST(WavDecodeTest, AdpcmBlockSampleCounts) {
  std::vector<BYTE> block(256, 0x37);
  block[2] = 10;  // IMA step index; MS coefficient index 0x37 is limited to 6
  std::vector<BYTE> imaExtra, msExtra;
  Put16(imaExtra, 2);
  Put16(imaExtra, 505);
  Put16(msExtra, 4);
  Put16(msExtra, 500);
  Put16(msExtra, 0);
  std::vector<BYTE> hugeFact;
  Put32(hugeFact, 0xFFFFFFF0u);
  struct Row {
    WORD tag;
    const std::vector<BYTE>* extra;
    std::vector<Chunk> chunks;
    DWORD frames;
  } rows[] = {
      {0x11, &imaExtra, {{"data", block}}, 505},
      {2, &msExtra, {{"data", block}}, 500},
      {0x11, &imaExtra, {{"fact", hugeFact}, {"data", block}}, 505},
      {2, &msExtra, {{"data", block}, {"data", block}}, 500},
  };
  for (const Row& r : rows) {
    CAudioWav w;
    ASSERT_EQ(ReadWav(w, MakeWav(r.tag, 1, 44100, 256, 4, *r.extra, r.chunks)), WAV_OK) << r.tag;
    EXPECT_EQ(w.Frames, r.frames) << r.tag;
  }
}

// The published nibble decoders, by hand for a few steps.
TEST(WavDecodeTest, NibbleDecoders) {
  ImaAdpcmState ima{0, 0};
  EXPECT_EQ(CAudioWav::ImaAdpcmNibble(7, ima), 11);  // step 7: 7 >> 3 + 7 + 3 + 1
  EXPECT_EQ(ima.stepIndex, 8);
  EXPECT_EQ(CAudioWav::ImaAdpcmNibble(15, ima), 11 - (2 + 16 + 8 + 4));  // step 16, negative
  ImaAdpcmState top{32760, 88};
  EXPECT_EQ(CAudioWav::ImaAdpcmNibble(7, top), 32767);
  EXPECT_EQ(top.stepIndex, 88);
  MsAdpcmState ms{1, 100, 1000, 500};  // prediction (1000 x 512 - 500 x 256) >> 8 = 1500
  EXPECT_EQ(CAudioWav::MsAdpcmNibble(3, ms), 1800);
  EXPECT_EQ(ms.delta, 89);  // 230 x 100 >> 8
  EXPECT_EQ(ms.sample2, 1000);
  MsAdpcmState low{0, 16, 0, 0};
  EXPECT_EQ(CAudioWav::MsAdpcmNibble(8, low), -128);
  EXPECT_EQ(low.delta, 48);  // 768 x 16 >> 8
}

std::vector<BYTE> WithDword(std::vector<BYTE> v, size_t at, DWORD x) {
  for (int i = 0; i < 4; ++i) v[at + i] = static_cast<BYTE>(x >> (8 * i));
  return v;
}
std::vector<BYTE> WithWord(std::vector<BYTE> v, size_t at, WORD x) {
  v[at] = static_cast<BYTE>(x);
  v[at + 1] = static_cast<BYTE>(x >> 8);
  return v;
}
std::vector<BYTE> Cut(std::vector<BYTE> v, size_t n) {
  v.resize(n);
  return v;
}

// Malformed files are refused with the reader's codes, never read past.
TEST(WavDecodeTest, MalformedFilesAreRefused) {
  std::vector<int16_t> tone(400);
  for (size_t i = 0; i < tone.size(); ++i) tone[i] = static_cast<int16_t>(i * 50);
  const std::vector<BYTE> good = MakePcm16(1, tone);  // fmt at 12, data header at 36, data at 44
  std::vector<BYTE> list(9, 'x');
  const std::vector<BYTE> withList = MakeWav(1, 1, 44100, 2, 16, {}, {{"LIST", list}, {"data", {1, 2, 3, 4}}});
  std::vector<BYTE> imaExtra;
  Put16(imaExtra, 2);
  Put16(imaExtra, 0);
  std::vector<BYTE> block(64, 0x11);
  // A LIST chunk where "fmt " should be, "fmt " after it.
  const BYTE fmtLaterHead[] = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E', 'L', 'I', 'S', 'T', 4, 0, 0, 0, 0, 0, 0, 0};
  std::vector<BYTE> fmtLater(sizeof fmtLaterHead + good.size() - 12);
  std::copy(std::begin(fmtLaterHead), std::end(fmtLaterHead), fmtLater.begin());
  std::copy(good.begin() + 12, good.end(), fmtLater.begin() + sizeof fmtLaterHead);
  fmtLater = WithDword(fmtLater, 4, static_cast<DWORD>(fmtLater.size() - 8));
  struct Row {
    const char* what;
    std::vector<BYTE> file;
    HRESULT result;
  } rows[] = {
      {"48000 Hz", WithDword(good, 24, 48000), WAV_E_FORMAT},
      {"3 channels", WithWord(good, 22, 3), WAV_E_FORMAT},
      {"no channels", WithWord(good, 22, 0), WAV_E_FAIL},
      {"extensible", WithWord(good, 20, 0xFFFE), WAV_E_FAIL},
      {"8 bits", WithWord(good, 34, 8), WAV_E_FAIL},
      {"not RIFF", WithDword(good, 0, 0x46464952 + 1), WAV_E_FAIL},
      {"fmt not first", fmtLater, WAV_E_FAIL},
      {"fmt size 12", WithDword(good, 16, 12), WAV_E_FAIL},
      {"fmt size past the end", WithDword(good, 16, 100000), WAV_E_FAIL},
      {"cut in RIFF header", Cut(good, 11), WAV_E_FAIL},
      {"cut in fmt", Cut(good, 30), WAV_E_FAIL},
      {"cut before data", Cut(good, 36), WAV_E_FAIL},
      {"cut in data header", Cut(good, 40), WAV_E_FAIL},
      {"cut in data", Cut(good, 300), WAV_E_FAIL},
      {"empty data", MakeWav(1, 1, 44100, 2, 16, {}, {{"data", {}}}), WAV_E_FAIL},
      {"no data", MakeWav(1, 1, 44100, 2, 16, {}, {{"LIST", list}}), WAV_E_FAIL},
      {"data size past the end", WithDword(good, 40, 100000), WAV_E_FAIL},
      {"RIFF size short of the data", WithDword(good, 4, 30), WAV_E_FAIL},
      {"chunk size past the RIFF size", WithDword(withList, 40, 1000), WAV_E_FAIL},
      {"odd chunk and its pad byte", withList, WAV_OK},
      {"IMA block holds no more than its header", MakeWav(0x11, 1, 44100, 4, 4, imaExtra, {{"data", block}}), WAV_E_FAIL},
      {"IMA block align 0", MakeWav(0x11, 1, 44100, 0, 4, imaExtra, {{"data", block}}), WAV_E_FAIL},
      {"MS stereo block of its header", MakeWav(2, 2, 44100, 14, 4, imaExtra, {{"data", block}}), WAV_E_FAIL},
  };
  for (const Row& r : rows) {
    CAudioWav w;
    EXPECT_EQ(ReadWav(w, r.file), r.result) << r.what;
    if (r.result != WAV_OK) {
      EXPECT_EQ(w.Pcm, nullptr) << r.what;
    }
  }
  // An ADPCM file cut in its last block gives what the whole blocks hold.
  std::vector<BYTE> ima = ReadBytes(Fixture("ima_mono.wav"));
  DWORD dataSize = static_cast<DWORD>(ima.size() - 60 - 300);
  std::vector<BYTE> cut = WithDword(Cut(ima, ima.size() - 300), 56, dataSize);
  cut = WithDword(cut, 4, static_cast<DWORD>(cut.size() - 8));
  CAudioWav w;
  ASSERT_EQ(ReadWav(w, cut), WAV_OK);
  std::vector<int16_t> want = ReadS16(Fixture("ima_mono.s16"));
  ASSERT_GT(w.Frames, 7000u);
  ASSERT_LT(w.Frames, 8820u);
  for (DWORD i = 0; i < w.Frames; ++i) ASSERT_EQ(w.Pcm[i], want[i]) << i;
}

TEST(WavDecodeTest, Mp3Refusals) {
  std::vector<BYTE> garbage(5000);
  for (size_t i = 0; i < garbage.size(); ++i) garbage[i] = static_cast<BYTE>(i * 7919 >> 3);
  fs::path data = fs::path(KOLV_SOURCE_DIR) / "tests" / "data" / "mp3";
  std::vector<BYTE> m48 = ReadBytes(data / "tone_1k_mono_48000.mp3");
  std::vector<BYTE> m22 = ReadBytes(data / "tone_1k_mono_22050.mp3");
  std::vector<BYTE> good = ReadBytes(Fixture("mp3_mono.mp3"));
  CAudioWav w;
  EXPECT_EQ(w.DecodeMp3(garbage.data(), static_cast<DWORD>(garbage.size())), WAV_E_FAIL);
  EXPECT_EQ(w.DecodeMp3(m48.data(), static_cast<DWORD>(m48.size())), WAV_E_FORMAT);
  EXPECT_EQ(w.DecodeMp3(m22.data(), static_cast<DWORD>(m22.size())), WAV_E_FORMAT);
  EXPECT_EQ(w.DecodeMp3(good.data(), 300), WAV_E_FAIL);  // cut inside the first frames
  EXPECT_EQ(w.Pcm, nullptr);
  EXPECT_EQ(w.ReadMp3File((data / "tone_1k_mono_48000.mp3").c_str()), WAV_E_FAIL);
  EXPECT_EQ(w.ReadMp3File("/nonexistent/x.mp3"), WAV_E_FAIL);
  EXPECT_EQ(w.ReadWavFile("/nonexistent/x.wav"), WAV_E_FAIL);
}

class PrepareClipTest : public ::testing::Test {
 protected:
  fs::path dir = ScratchFolder();
  void TearDown() override { fs::remove_all(dir); }
  std::string Write(const std::string& name, const std::vector<BYTE>& bytes) {
    WriteBytes(dir / name, bytes);
    return (dir / name).string();
  }
};

TEST_F(PrepareClipTest, StereoBecomesSaturatedSumAndRecordKeepsIdStateAndPan) {
  std::vector<int16_t> s;
  for (int i = 0; i < 1000; ++i) {
    s.push_back(static_cast<int16_t>(i % 3 == 0 ? 32767 : i % 3 == 1 ? -32768 : i));
    s.push_back(static_cast<int16_t>(i % 3 == 0 ? 32767 : i % 3 == 1 ? -32767 : -2 * i));
  }
  std::string path = Write("stereo.WAV", MakePcm16(2, s));
  CAudioWav w;
  ClipSlot r{};
  r.id = 27003;
  r.state = CLIP_LOOP;
  r.pan = 200;
  r.position = 55;
  ASSERT_EQ(w.PrepareClip(path.c_str(), &r, 0), 1);
  ASSERT_EQ(r.count, 1000u);
  for (int i = 0; i < 1000; ++i) {
    int sum = s[2 * i] + s[2 * i + 1];
    ASSERT_EQ(r.samples[i], sum > 32767 ? 32767 : sum < -32768 ? -32768 : sum) << i;
  }
  EXPECT_EQ(r.id, 27003);
  EXPECT_EQ(r.state, CLIP_LOOP);
  EXPECT_EQ(r.pan, 200);
  EXPECT_EQ(r.position, 0.0f);
  EXPECT_EQ(r.mark1, -1.0f);
  EXPECT_EQ(r.mark2, -1.0f);
  std::free(r.samples);
}

TEST_F(PrepareClipTest, ExtensionChoosesReaderWithoutRegardToCase) {
  std::vector<BYTE> mp3 = ReadBytes(Fixture("mp3_mono.mp3"));
  std::vector<BYTE> wav = MakePcm16(1, std::vector<int16_t>(100, 1000));
  struct Row {
    std::string name;
    const std::vector<BYTE>* bytes;
    int result;
  } rows[] = {{"a.Mp3", &mp3, 1}, {"b.wav", &wav, 1}, {"c.ogg", &wav, 0},
              {"d.wav", &mp3, 0}, {"e.mp3", &wav, 0}, {"noext", &wav, 0}};
  for (const Row& r : rows) {
    CAudioWav w;
    ClipSlot rec{};
    EXPECT_EQ(w.PrepareClip(Write(r.name, *r.bytes).c_str(), &rec, 0), r.result) << r.name;
    std::free(rec.samples);
  }
  CAudioWav w;
  ClipSlot rec{};
  EXPECT_EQ(w.PrepareClip("", &rec, 0), 0);
  EXPECT_EQ(w.PrepareClip((dir / "missing.wav").c_str(), &rec, 0), 0);
}

// Trimming drops the quiet ends only; the ends are faded over 64 samples, or
// over the whole clip when it is shorter.
TEST_F(PrepareClipTest, TrimAndFade) {
  std::vector<int16_t> s(10, 5);
  for (int i = 0; i < 200; ++i) s.push_back(static_cast<int16_t>(i == 100 ? 3 : -6400));
  s.insert(s.end(), {31, -31, 0});
  ClipSlot r{};
  CAudioWav w;
  ASSERT_EQ(w.PrepareClip(Write("t.wav", MakePcm16(1, s)).c_str(), &r, 1), 1);
  ASSERT_EQ(r.count, 200u);
  EXPECT_EQ(r.samples[0], 0);
  EXPECT_EQ(r.samples[1], -100);   // -6400 x 1 / 64
  EXPECT_EQ(r.samples[63], -6300);
  EXPECT_EQ(r.samples[64], -6400);
  EXPECT_EQ(r.samples[100], 3);    // a quiet sample inside stays
  EXPECT_EQ(r.samples[199], 0);
  EXPECT_EQ(r.samples[198], -100);
  std::free(r.samples);

  ClipSlot shortClip{};
  ASSERT_EQ(w.PrepareClip(Write("s.wav", MakePcm16(1, std::vector<int16_t>(10, 1000))).c_str(), &shortClip, 1), 1);
  ASSERT_EQ(shortClip.count, 10u);
  // Both fades span the whole clip: 1000 x i / 10 x (9 - i) / 10.
  const int16_t want[10] = {0, 80, 140, 180, 200, 200, 180, 140, 80, 0};
  for (int i = 0; i < 10; ++i) EXPECT_EQ(shortClip.samples[i], want[i]) << i;
  std::free(shortClip.samples);

  // Without trim the clip stays as it is; a clip of silence trims to nothing.
  ClipSlot plain{};
  ASSERT_EQ(w.PrepareClip(Write("p.wav", MakePcm16(1, s)).c_str(), &plain, 0), 1);
  EXPECT_EQ(plain.count, s.size());
  std::free(plain.samples);
  ClipSlot silent{};
  EXPECT_EQ(w.PrepareClip(Write("z.wav", MakePcm16(1, std::vector<int16_t>(50, 4))).c_str(), &silent, 1), 0);
}

class ChooseSoundFileTest : public ::testing::Test {
 protected:
  fs::path dir = ScratchFolder();
  void SetUp() override {
    fs::create_directories(dir / "prog");
    fs::create_directories(dir / "Audio" / "sub");
    snprintf(ProgramDir, PathSize, "%s", (dir / "prog").c_str());
    ResourceInstance = GetModuleHandleA(nullptr);
    plat::test::clear_file_dialogs();
    plat::test::clear_message_boxes();
    plat::test::set_message_box_script([](const plat::test::MessageBoxShown&) { return IDOK; });
    ASSERT_EQ(AudioLoader.FindAudioFolder(), 1);
  }
  void TearDown() override {
    plat::test::clear_file_dialogs();
    plat::test::clear_message_boxes();
    ProgramDir[0] = 0;
    ResetSoundConfig();
    ResourceInstance = nullptr;
    fs::remove_all(dir);
  }
  std::string Box() {
    auto boxes = plat::test::message_boxes();
    return boxes.empty() ? "" : boxes.back().caption + ": " + boxes.back().text;
  }
};

TEST_F(ChooseSoundFileTest, OnlyWavAndMp3InsideTheAudioFolder) {
  WriteBytes(dir / "Audio" / "bell.wav", {1});
  WriteBytes(dir / "Audio" / "horn.MP3", {1});
  WriteBytes(dir / "Audio" / "note.txt", {1});
  WriteBytes(dir / "Audio" / "sub" / "deep.wav", {1});
  using plat::test::answer_file;
  plat::test::queue_file_dialog_answers({plat::test::cancel_file(), answer_file((dir / "Audio" / "bell.wav").string()),
                                         answer_file((dir / "Audio" / "horn.MP3").string()),
                                         answer_file((dir / "Audio" / "sub" / "deep.wav").string()),
                                         answer_file((dir / "Audio" / "note.txt").string())});
  EXPECT_EQ(AudioLoader.ChooseSoundFile(), nullptr);
  auto shown = plat::test::file_dialogs();
  ASSERT_EQ(shown.size(), 1u);
  ASSERT_EQ(shown[0].filters.size(), 1u);
  EXPECT_EQ(shown[0].filters[0].first, "Audio Files (*.MP3;*.WAV)");
  EXPECT_EQ(shown[0].filters[0].second, "*.mp3;*.wav");
  EXPECT_EQ(fs::path(shown[0].folder), dir / "Audio");

  const char* p = AudioLoader.ChooseSoundFile();
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(fs::path(p), dir / "Audio" / "bell.wav");
  p = AudioLoader.ChooseSoundFile();
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(fs::path(p).filename(), "horn.MP3");
  EXPECT_TRUE(plat::test::message_boxes().empty());

  EXPECT_EQ(AudioLoader.ChooseSoundFile(), nullptr);
  EXPECT_EQ(Box(), "Sorry: The file must be located inside the 'Audio' folder");
  EXPECT_EQ(AudioLoader.ChooseSoundFile(), nullptr);
  EXPECT_EQ(Box(), "Sorry: Only 'wav' and 'mp3' files are supported");
}

}  // namespace

namespace {

// The timer thread's first-use loads and a dialog's loads share the one
// loader: each gets its own file's clip.
TEST_F(PrepareClipTest, TwoThreadsShareTheLoader) {
  std::string a = Write("a.wav", MakePcm16(1, std::vector<int16_t>(3000, 1111)));
  std::string b = Write("b.mp3", ReadBytes(Fixture("mp3_stereo.mp3")));
  auto load = [](const std::string& path, DWORD count, int* bad) {
    for (int i = 0; i < 40; ++i) {
      ClipSlot r{};
      if (!AudioLoader.PrepareClip(path.c_str(), &r, 0) || r.count != count) ++*bad;
      std::free(r.samples);
    }
  };
  int badA = 0, badB = 0;
  std::thread other(load, b, 8820u, &badB);
  load(a, 3000u, &badA);
  other.join();
  EXPECT_EQ(badA, 0);
  EXPECT_EQ(badB, 0);
}

}  // namespace
