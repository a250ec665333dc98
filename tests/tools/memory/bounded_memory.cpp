// Streamed pipelines hold no more than a block of what passes through
// them: run under a ceiling on every allocation (tests/support's operator
// new, in a test program of their own), a copy or a synthesis that
// gathered the whole sound would fail with std::bad_alloc. The sound here
// is long enough for that: 30 s of 44.1 kHz stereo (10 MB as floats) and
// about 100 s of speech (4 MB of samples). The rig, whose frames are many
// small arrays, is held to the most it holds at once instead.
#include <gtest/gtest.h>
#include <sndfile.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "common/performance.h"
#include "common/session.h"
#include "demo/demo_files.h"
#include "gltf/gltf_options.h"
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

// The most the heap held while a rig of the demo's performance at fps was
// recorded and written, beyond what it held before; frames: how many.
long long RigPeakBytes(const DemoPaths& demo, float fps, const std::string& glb, std::size_t& frames) {
    Session session;
    session.LoadModel(demo.model);
    session.LoadTree(demo.tree);
    session.LoadSequence(demo.sequence);
    session.Prepare();
    const long long before = Tavora::Testing::LiveBytes();
    Tavora::Testing::ResetPeakLiveBytes();
    {
        GltfOutput rig(GltfOptions{}, session, fps);
        frames = Perform(session, fps, std::nullopt, [&](const Frame& f) { rig.Add(f.time, f.positions); }).frameCount;
        rig.Write(glb);
    }
    return Tavora::Testing::PeakLiveBytes() - before;
}

// Ten times the frames, the same memory: the rig passes each frame's joints
// and weights on to a file of its own, and the animation goes from there
// into the .glb, none of it gathered in memory. Holding the frames took about
// 1.1 KB more a frame (their weights kept, and again in the file's buffer).
TEST(BoundedMemory, TheRigHoldsNoMoreForMoreFrames) {
    if (!Tavora::Testing::LiveBytesTracked()) GTEST_SKIP() << "the C library does not tell the heap's block sizes";
    Testing::ScratchFolder scratch;
    const DemoPaths demo = WriteDemoFiles(scratch / "demo");
    std::size_t few = 0, many = 0;
    const long long low = RigPeakBytes(demo, 60, scratch / "few.glb", few);
    const long long high = RigPeakBytes(demo, 600, scratch / "many.glb", many);
    ASSERT_GE(many, 9 * few);
    EXPECT_GT(std::filesystem::file_size(scratch / "many.glb"), std::filesystem::file_size(scratch / "few.glb"));
    // A few bytes a frame: far below even one float of every target's weight.
    EXPECT_LT(high - low, static_cast<long long>(8 * (many - few)))
        << few << " frames: " << low << " bytes at most; " << many << " frames: " << high;
}

}  // namespace
}  // namespace Tavora::Tool
