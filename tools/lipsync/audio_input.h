// Speech audio for lip sync, read in blocks as mono 16 kHz samples in
// [-1, 1]. libsndfile reads WAV, AIFF, FLAC, Ogg and its other formats (any
// rate, 8 to 32 bit integer or float, any number of channels, which are
// averaged); libsamplerate converts the rate. Anything else goes through
// ffmpeg into a temporary WAV file (in a private folder) first.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Tavora::Tool {

class PrivateFolder;

constexpr int kSpeechRate = 16000;

class AudioInput {
public:
    // Throws a ToolError naming the path when it is not audio. Without
    // allowFfmpeg only libsndfile's formats are read.
    explicit AudioInput(const std::string& path, bool allowFfmpeg = true);
    ~AudioInput();
    AudioInput(const AudioInput&) = delete;
    AudioInput& operator=(const AudioInput&) = delete;

    // Appends up to maxSamples samples to out; returns how many (0 at the end).
    std::size_t Read(std::vector<float>& out, std::size_t maxSamples);

    // What the file holds, from its header.
    int FileRate() const { return fileRate_; }
    int Channels() const { return channels_; }
    double Seconds() const { return seconds_; }
    bool ThroughFfmpeg() const { return !converted_.empty(); }

private:
    struct Handles;
    std::unique_ptr<Handles> h_;
    std::string path_, converted_;
    std::unique_ptr<PrivateFolder> scratch_;
    int fileRate_ = 0, channels_ = 0;
    double seconds_ = 0;
    std::vector<float> interleaved_, mono_;
    bool fileEnded_ = false;
};

// The whole file at once: for short recordings and tests.
std::vector<float> ReadAllAudio(const std::string& path);

// The recording as 16-bit WAV at its own rate and with its own channels
// (what a video of it should sound like), written to wavPath through a
// temporary moved into place. Streamed a block at a time: memory does not
// grow with the recording. Throws a ToolError naming the file at fault.
void CopyAsWav(const std::string& audioPath, const std::string& wavPath);

// Samples in [-1, 1] as 16-bit PCM.
std::vector<std::int16_t> ToPcm16(const float* samples, std::size_t count);

// Converts mono samples from rate to kSpeechRate.
std::vector<float> ToSpeechRate(const std::vector<float>& samples, int rate);
// Converts mono samples from one rate to another.
std::vector<float> Resample(const std::vector<float>& samples, int from, int to);

// Writes mono 16-bit WAV at the given rate (for tests, the evaluation and
// the render's sound track). Throws a ToolError when it cannot.
void WriteWav16(const std::string& path, const std::vector<float>& samples, int rate, int channels = 1);

}  // namespace Tavora::Tool
