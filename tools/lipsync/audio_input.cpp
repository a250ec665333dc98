/*
 * Turns recordings into samples for lip sync and writes sound back out as WAV. AudioInput opens a
 * file with libsndfile, or has ffmpeg decode it to a temporary WAV first. Its Read then moves
 * blocks from the interleaved buffer to a mono buffer and, if the rate differs from kSpeechRate,
 * through a resampler that keeps state between calls. CopyAsWav is a separate path that keeps rate
 * and channels and streams into a staged file, committed last. The remaining functions convert or
 * write sample arrays that are already in memory.
 */
#include "lipsync/audio_input.h"

#include <samplerate.h>
#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "common/atomic_file.h"
#include "common/external_program.h"
#include "common/tool_error.h"

namespace Tavora::Tool {

namespace {

constexpr std::size_t kBlockFrames = 4096;

}  // namespace

// Owns the two C library handles. As a member of AudioInput it is destroyed even when the
// constructor throws halfway, which is why the constructor can throw without closing anything
// itself.
struct AudioInput::Handles {
    SNDFILE* file = nullptr;
    SRC_STATE* resampler = nullptr;
    ~Handles() {
        if (resampler != nullptr) src_delete(resampler);
        if (file != nullptr) sf_close(file);
    }
};

AudioInput::AudioInput(const std::string& path, bool allowFfmpeg) : h_(std::make_unique<Handles>()), path_(path) {
    std::error_code error;
    if (std::filesystem::is_directory(path, error)) throw FileError(path, "is a folder, not an audio file");
    // Opening a pipe or a device could block or never end, so only regular files go on to the
    // decoders.
    if (!std::filesystem::is_regular_file(path, error))
        throw FileError(path, std::filesystem::exists(path, error) ? "not a regular file (a device, a pipe or a socket)"
                                                                    : "no such audio file");
    // libsndfile expects a zeroed format field when it opens a file for reading.
    SF_INFO info{};
    h_->file = sf_open(path.c_str(), SFM_READ, &info);
    if (h_->file == nullptr && !allowFfmpeg) throw FileError(path, "not audio that libsndfile reads");
    if (h_->file == nullptr) {
        // Not a format libsndfile knows: let ffmpeg decode it. The "file:"
        // prefix keeps ffmpeg from reading the name as a protocol or URL.
        // Its output goes into a folder of this run's own.
        scratch_ = std::make_unique<PrivateFolder>();
        if (!scratch_->Ok()) throw FileError(path, "cannot make a temporary folder to decode it in");
        converted_ = (*scratch_ / "audio.wav").string();
        const std::string input = "file:" + std::filesystem::absolute(path).string();
        // ffmpeg is asked for mono at kSpeechRate, so the decoded file needs neither averaging nor
        // resampling later. -vn drops any picture or video stream.
        const RunResult run = RunProgram({"ffmpeg", "-nostdin", "-v", "quiet", "-y", "-i", input, "-vn", "-ac", "1",
                                          "-ar", std::to_string(kSpeechRate), "-c:a", "pcm_s16le", "-f", "wav",
                                          "file:" + converted_});
        if (run == RunResult::Ok) h_->file = sf_open(converted_.c_str(), SFM_READ, &info);
        if (h_->file == nullptr) {
            scratch_.reset();
            converted_.clear();
            throw FileError(path, run == RunResult::NotFound
                                      ? "not a format libsndfile reads, and ffmpeg is not installed"
                                      : "not audio (neither libsndfile nor ffmpeg reads it)");
        }
    }
    // The rate limits also bound the conversion ratio: 1000 Hz gives 16 and 768000 Hz gives 1/48,
    // both within the 1/256 to 256 that libsamplerate accepts. The channel limit bounds the
    // interleaved buffer, which at 64 channels holds 4096 * 64 floats.
    if (info.channels < 1 || info.channels > 64 || info.samplerate < 1000 || info.samplerate > 768000)
        throw FileError(path, "unsupported audio layout (" + std::to_string(info.channels) + " channels at " +
                                  std::to_string(info.samplerate) + " Hz)");
    // After a pass through ffmpeg these describe the decoded WAV, so the rate is 16000 and the
    // channel count 1, whatever the source had.
    fileRate_ = info.samplerate;
    channels_ = info.channels;
    seconds_ = static_cast<double>(info.frames) / info.samplerate;
    if (fileRate_ != kSpeechRate) {
        int status = 0;
        // One channel is enough, because Read averages the channels before it resamples.
        h_->resampler = src_new(SRC_SINC_FASTEST, 1, &status);
        if (h_->resampler == nullptr) throw FileError(path, std::string("resampler: ") + src_strerror(status));
    }
}

AudioInput::~AudioInput() {
    // Left alone, members are destroyed in reverse order of declaration, which would remove
    // scratch_ before h_.
    h_.reset();  // closes the decoded file before its folder goes
    scratch_.reset();
}

// Loops until maxSamples are appended or the sound runs out, so a count below maxSamples means the
// end was reached. Samples left in mono_ and inside the resampler carry over to the next call, so
// block sizes do not affect continuity.
std::size_t AudioInput::Read(std::vector<float>& out, std::size_t maxSamples) {
    const std::size_t before = out.size();
    while (out.size() - before < maxSamples) {
        // Refill the mono buffer from the file.
        if (mono_.size() < kBlockFrames && !fileEnded_) {
            interleaved_.resize(kBlockFrames * static_cast<std::size_t>(channels_));
            const sf_count_t got = sf_readf_float(h_->file, interleaved_.data(), kBlockFrames);
            // A count of 0 is both the normal end and a failed read, and sf_error tells them
            // apart. fileEnded_ stops further reads and later tells the resampler that no more
            // input will come.
            if (got <= 0) {
                fileEnded_ = true;
                if (sf_error(h_->file) != SF_ERR_NO_ERROR)
                    throw FileError(path_, std::string("cannot read the audio: ") + sf_strerror(h_->file));
            }
            for (sf_count_t i = 0; i < got; ++i) {
                float sum = 0;
                for (int c = 0; c < channels_; ++c) sum += interleaved_[static_cast<std::size_t>(i * channels_ + c)];
                // Stereo values 0.5 and -0.1 average to 0.2. A NaN or infinity in one channel
                // spoils the sum, so that whole frame becomes silence and cannot spread through
                // the resampler's filter.
                const float v = sum / static_cast<float>(channels_);
                mono_.push_back(std::isfinite(v) ? std::clamp(v, -1.0f, 1.0f) : 0.0f);
            }
        }
        const std::size_t room = maxSamples - (out.size() - before);
        if (h_->resampler == nullptr) {
            // The refill above has just run, so an empty buffer here means the file has ended.
            if (mono_.empty()) break;
            const std::size_t n = std::min(room, mono_.size());
            out.insert(out.end(), mono_.begin(), mono_.begin() + static_cast<std::ptrdiff_t>(n));
            mono_.erase(mono_.begin(), mono_.begin() + static_cast<std::ptrdiff_t>(n));
            continue;
        }
        std::vector<float> converted(std::min<std::size_t>(room, kBlockFrames * 4));
        SRC_DATA data{};
        data.data_in = mono_.data();
        data.input_frames = static_cast<long>(mono_.size());
        data.data_out = converted.data();
        data.output_frames = static_cast<long>(converted.size());
        // The ratio is output over input: 48000 Hz gives 1/3, so 4096 frames become about 1365
        // samples.
        data.src_ratio = static_cast<double>(kSpeechRate) / fileRate_;
        data.end_of_input = fileEnded_ ? 1 : 0;
        const int status = src_process(h_->resampler, &data);
        if (status != 0) throw FileError(path_, std::string("resampling: ") + src_strerror(status));
        // The resampler may take only part of the input. The rest stays at the front of mono_ for
        // the next pass.
        mono_.erase(mono_.begin(), mono_.begin() + data.input_frames_used);
        // The resampler's filter can overshoot full scale a little.
        for (long i = 0; i < data.output_frames_gen; ++i) out.push_back(std::clamp(converted[static_cast<std::size_t>(i)], -1.0f, 1.0f));
        // The filter holds back samples, so the loop goes on after the last input until a pass
        // yields nothing. Stopping at fileEnded_ alone would cut off the end of the sound.
        if (fileEnded_ && data.output_frames_gen == 0 && mono_.empty()) break;
    }
    return out.size() - before;
}

std::vector<float> ReadAllAudio(const std::string& path) {
    AudioInput input(path);
    std::vector<float> samples;
    // Each call asks for 65536 samples, about 4 seconds at 16 kHz, and a return of 0 ends the
    // loop.
    while (input.Read(samples, 1 << 16) > 0) {
    }
    return samples;
}

namespace {

// Copies the open file in into a new 16-bit WAV at path, a block at a time
// (the same rate and channels). Throws a ToolError naming wavPath.
void CopyBlocks(SNDFILE* in, const SF_INFO& from, const std::string& path, const std::string& wavPath) {
    SF_INFO to{};
    to.samplerate = from.samplerate;
    to.channels = from.channels;
    to.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* out = sf_open(path.c_str(), SFM_WRITE, &to);
    // There is no handle after a failed open, and sf_strerror with a null pointer describes that
    // last failure.
    if (out == nullptr) throw FileError(wavPath, std::string("cannot write: ") + sf_strerror(nullptr));
    std::vector<float> block(kBlockFrames * static_cast<std::size_t>(std::max(1, from.channels)));
    bool ok = true;
    sf_count_t got = 0;
    while (ok && (got = sf_readf_float(in, block.data(), kBlockFrames)) > 0) {
        const std::size_t values = static_cast<std::size_t>(got) * static_cast<std::size_t>(from.channels);
        // Values are limited before the 16-bit conversion, since a float recording can go beyond
        // full scale.
        for (std::size_t i = 0; i < values; ++i)
            block[i] = std::isfinite(block[i]) ? std::clamp(block[i], -1.0f, 1.0f) : 0.0f;
        ok = sf_writef_float(out, block.data(), got) == got;
    }
    const bool readFailed = sf_error(in) != SF_ERR_NO_ERROR;
    // Closing completes the WAV header, so a failed close counts as a failed write. The output is
    // closed before either error is thrown.
    if (sf_close(out) != 0 || !ok) throw FileError(wavPath, "cannot write the audio");
    if (readFailed) throw FileError(wavPath, std::string("cannot read the recording: ") + sf_strerror(in));
}

}  // namespace

void CopyAsWav(const std::string& audioPath, const std::string& wavPath) {
    // Streamed: the sound goes from the recording to the WAV a block at a
    // time (or through ffmpeg, file to file), so memory does not grow with
    // the recording's length.
    StagedPath staged(wavPath);
    SF_INFO info{};
    SNDFILE* in = sf_open(audioPath.c_str(), SFM_READ, &info);
    if (in != nullptr) {
        try {
            CopyBlocks(in, info, staged.Temporary(), wavPath);
        } catch (...) {
            // The handle is a plain pointer, so it has to be closed by hand before the exception
            // goes on to the caller.
            sf_close(in);
            throw;
        }
        sf_close(in);
    } else {
        // ffmpeg decodes the rest, keeping the rate and channels.
        const std::string input = "file:" + std::filesystem::absolute(audioPath).string();
        // -y lets ffmpeg write over the temporary if it already exists. Without it, and with no
        // input to answer from, ffmpeg would refuse.
        if (RunProgram({"ffmpeg", "-nostdin", "-v", "quiet", "-y", "-i", input, "-vn", "-c:a", "pcm_s16le", "-f",
                        "wav", "file:" + staged.Temporary()}) != RunResult::Ok)
            throw FileError(audioPath, "ffmpeg could not decode it for the video's sound");
    }
    std::error_code error;
    // Catches an ffmpeg run that reported success but left no data. The call sets error, so error
    // has to be tested second. Commit comes after this check, so an empty result is not moved to
    // wavPath.
    if (std::filesystem::file_size(staged.Temporary(), error) == 0 || error)
        throw FileError(wavPath, "cannot write the audio");
    staged.Commit();
}

std::vector<std::int16_t> ToPcm16(const float* samples, std::size_t count) {
    std::vector<std::int16_t> pcm(count);
    for (std::size_t i = 0; i < count; ++i)
        pcm[i] = static_cast<std::int16_t>(std::lround(std::clamp(samples[i], -1.0f, 1.0f) * 32767.0f));
    return pcm;
}

std::vector<float> ToSpeechRate(const std::vector<float>& samples, int rate) { return Resample(samples, rate, kSpeechRate); }

// Converts the whole array in one call, with no state kept for a following block. Unlike
// AudioInput::Read it does not clamp, so the filter may leave values slightly beyond 1.
std::vector<float> Resample(const std::vector<float>& samples, int rate, int to) {
    if (rate == to || samples.empty()) return samples;
    // The 16 extra samples leave room for rounding: 44100 samples from 44100 to 16000 Hz get space
    // for 16016. The array is cut to the number really produced afterwards.
    std::vector<float> out(static_cast<std::size_t>(static_cast<double>(samples.size()) * to / rate) + 16);
    SRC_DATA data{};
    data.data_in = samples.data();
    data.input_frames = static_cast<long>(samples.size());
    data.data_out = out.data();
    data.output_frames = static_cast<long>(out.size());
    data.src_ratio = static_cast<double>(to) / rate;
    const int status = src_simple(&data, SRC_SINC_FASTEST, 1);
    if (status != 0) throw ToolError(std::string("resampling: ") + src_strerror(status));
    out.resize(static_cast<std::size_t>(data.output_frames_gen));
    return out;
}

void WriteWav16(const std::string& path, const std::vector<float>& samples, int rate, int channels) {
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = channels;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    if (file == nullptr) throw FileError(path, std::string("cannot write: ") + sf_strerror(nullptr));
    // Samples are interleaved and a frame is one value for each channel, so 8 values in stereo are
    // 4 frames.
    const sf_count_t frames = static_cast<sf_count_t>(samples.size() / static_cast<std::size_t>(channels));
    const sf_count_t written = sf_writef_float(file, samples.data(), frames);
    // The file is closed before the results are judged, so a short write does not leave it open.
    const int closed = sf_close(file);
    if (written != frames || closed != 0) throw FileError(path, "cannot write the audio");
}

}  // namespace Tavora::Tool
