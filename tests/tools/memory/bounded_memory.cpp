// Streamed pipelines hold no more than a block of what passes through
// them: run under a ceiling on every allocation (tests/support's operator
// new, in a test program of their own), a copy or a synthesis that
// gathered the whole sound would fail with std::bad_alloc. The sound here
// is long enough for that: 30 s of 44.1 kHz stereo (10 MB as floats) and
// about 100 s of speech (4 MB of samples).
#include <gtest/gtest.h>
#include <sndfile.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "lipsync/audio_input.h"
#include "speech/espeak_synth.h"
#include "speech/wav_file.h"
#include "support/allocation_counter.h"
#include "tool_test_support.h"

namespace Tavora::Tool {
namespace {

constexpr unsigned long kCeiling = 2ul << 20;  // bytes, for any one allocation

// A stereo recording of seconds at rate, written a block at a time.
void WriteTone(const std::string& path, int rate, int seconds) {
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = 2;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    ASSERT_NE(file, nullptr);
    std::vector<float> block(2 * static_cast<std::size_t>(rate));
    for (int s = 0; s < seconds; ++s) {
        for (int i = 0; i < rate; ++i) {
            const float v = 0.4f * std::sin(static_cast<float>(s * rate + i) * 0.05f);
            block[2 * static_cast<std::size_t>(i)] = v;
            block[2 * static_cast<std::size_t>(i) + 1] = -v;
        }
        ASSERT_EQ(sf_writef_float(file, block.data(), rate), rate);
    }
    sf_close(file);
}

TEST(BoundedMemory, ARecordingIsCopiedForTheVideoABlockAtATime) {
    Testing::ScratchFolder scratch;
    const std::string recording = scratch / "long.wav", copy = scratch / "speech.wav";
    WriteTone(recording, 44100, 30);
    {
        const Tavora::Testing::AllocationCeiling ceiling(kCeiling);
        EXPECT_NO_THROW(CopyAsWav(recording, copy));
    }
    SF_INFO info{};
    SNDFILE* file = sf_open(copy.c_str(), SFM_READ, &info);
    ASSERT_NE(file, nullptr);
    sf_close(file);
    EXPECT_EQ(info.samplerate, 44100);
    EXPECT_EQ(info.channels, 2);
    EXPECT_EQ(info.frames, 30 * 44100);
}

TEST(BoundedMemory, SpeechIsSynthesizedIntoItsFileAsItIsMade) {
    Testing::ScratchFolder scratch;
    std::string text;
    while (text.size() < 1600)
        text += "The quick brown fox jumps over the lazy dog, and a wonderful anniversary comes tomorrow. ";
    const std::string path = scratch / "speech.wav";
    std::size_t samples = 0;
    {
        WavWriter wav(path, SynthesisRate());
        const Tavora::Testing::AllocationCeiling ceiling(kCeiling);
        const Speech speech = SynthesizeInto(text, "en-us", kDefaultRate, [&](const std::int16_t* s, std::size_t n) {
            wav.Write(s, n);
            samples += n;
        });
        wav.Commit();
        EXPECT_EQ(speech.SampleCount(), samples);
        EXPECT_GT(speech.Seconds(), 60.0);
        EXPECT_GT(speech.phonemes.size(), 1000u);
    }
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    ASSERT_NE(file, nullptr);
    sf_close(file);
    EXPECT_EQ(static_cast<std::size_t>(info.frames), samples);
    EXPECT_GT(samples * sizeof(std::int16_t), kCeiling);  // the whole sound would not have passed
}

}  // namespace
}  // namespace Tavora::Tool
