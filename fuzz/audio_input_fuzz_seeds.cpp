// Writes the seed corpus of audio_input_fuzz into the folder given: short
// recordings in the layouts libsndfile reads.
#include <sndfile.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

// Each table row becomes one short sine recording, written through libsndfile in that row's
// container, sample format, rate and channel count. The target folder must already exist, because
// a file that can't be opened ends the run with 1 and leaves the earlier ones in place.
int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: audio_input_fuzz_seeds FOLDER\n");
        return 1;
    }
    struct Seed {
        const char* name;
        int format, rate, channels;
    } seeds[] = {
        {"pcm16.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 16000, 1},
        {"u8-stereo.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_U8, 8000, 2},
        {"float.wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT, 44100, 1},
        {"pcm24.aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_24, 22050, 2},
        {"pcm16.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 16000, 1},
    };
    for (const Seed& s : seeds) {
        // A fiftieth of a second, counted in floats over all channels: 22050 / 50 * 2 gives 882.
        std::vector<float> samples(static_cast<std::size_t>(s.rate / 50 * s.channels));
        for (std::size_t i = 0; i < samples.size(); ++i) samples[i] = 0.5f * std::sin(0.05f * static_cast<float>(i));
        SF_INFO info{};
        info.samplerate = s.rate;
        info.channels = s.channels;
        info.format = s.format;
        const std::string path = std::string(argv[1]) + "/" + s.name;
        SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
        if (file == nullptr) return 1;
        // The call counts frames, not floats, so the stereo 882 goes in as 441.
        sf_writef_float(file, samples.data(), static_cast<sf_count_t>(samples.size() / static_cast<std::size_t>(s.channels)));
        sf_close(file);
    }
    return 0;
}
