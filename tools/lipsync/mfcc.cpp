/*
 * Wraps sphinxbase's front end as a stream: the constructor opens an utterance, Feed converts
 * samples to 16-bit and collects the finished frames, and Finish flushes the remainder and opens
 * the next utterance. ComputeMfcc does all of this for a signal already in memory.
 */
#include "lipsync/mfcc.h"

#include <ckd_alloc.h>
#include <err.h>
#include <fe.h>

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "lipsync/audio_input.h"

namespace Tavora::Tool {

namespace {
constexpr int kBatch = 64;  // frames per call into the front end
}

// Defined here so that the header needs no sphinxbase types.
struct MfccFrontEnd::State {
    cmd_ln_t* config = nullptr;
    fe_t* fe = nullptr;
    mfcc_t** buffer = nullptr;
    std::vector<std::int16_t> pcm;
};

MfccFrontEnd::MfccFrontEnd() : s_(new State) {
    // sphinxbase logs every configuration it reads; the tool stays quiet.
    err_set_logfp(nullptr);
    // No dithering (results repeat), no silence removal (every frame
    // counts), the default 40 mel filters from 133 Hz to 6855 Hz.
    s_->config = cmd_ln_init(nullptr, fe_get_args(), TRUE, "-samprate", "16000", "-frate", "100", "-dither", "no",
                             "-remove_silence", "no", "-ncep", "13", nullptr);
    if (s_->config != nullptr) s_->fe = fe_init_auto_r(s_->config);
    // The destructor does not run when a constructor throws, so whatever was made so far is freed
    // by hand.
    if (s_->fe == nullptr) {
        if (s_->config != nullptr) cmd_ln_free_r(s_->config);
        delete s_;
        throw std::runtime_error("the MFCC front end did not start");
    }
    // Each row holds kCepstra values, so the "-ncep" setting above must agree with that constant.
    s_->buffer = static_cast<mfcc_t**>(ckd_calloc_2d(kBatch, kCepstra, sizeof(mfcc_t)));
    fe_start_utt(s_->fe);
}

MfccFrontEnd::~MfccFrontEnd() {
    ckd_free_2d(s_->buffer);
    fe_free(s_->fe);
    cmd_ln_free_r(s_->config);
    delete s_;
}

void MfccFrontEnd::Feed(const float* samples, std::size_t count, std::vector<Cepstrum>& out) {
    s_->pcm = ToPcm16(samples, count);
    const int16* next = s_->pcm.data();
    std::size_t left = count;
    while (left > 0) {
        // On entry this is the room in the buffer, on return the number of frames written. The
        // call also moves next and left past the samples it took.
        int32 frames = kBatch;
        if (fe_process_frames(s_->fe, &next, &left, s_->buffer, &frames, nullptr) < 0)
            throw std::runtime_error("the MFCC front end failed");
        for (int32 f = 0; f < frames; ++f) {
            Cepstrum c;
            for (int k = 0; k < kCepstra; ++k) c[k] = static_cast<float>(s_->buffer[f][k]);
            out.push_back(c);
        }
        // A block too short to complete a frame ends here; the front end holds its samples for the
        // next call.
        if (frames == 0) break;
    }
}

void MfccFrontEnd::Finish(std::vector<Cepstrum>& out) {
    int32 frames = 0;
    // At most one frame comes out, padded from the leftover samples, so the first row is enough.
    fe_end_utt(s_->fe, s_->buffer[0], &frames);
    if (frames > 0) {
        Cepstrum c;
        for (int k = 0; k < kCepstra; ++k) c[k] = static_cast<float>(s_->buffer[0][k]);
        out.push_back(c);
    }
    fe_start_utt(s_->fe);
}

std::vector<Cepstrum> ComputeMfcc(const std::vector<float>& samples) {
    MfccFrontEnd fe;
    std::vector<Cepstrum> out;
    // One frame per 160 samples plus a little room: 16000 samples reserve 102.
    out.reserve(samples.size() / 160 + 2);
    fe.Feed(samples.data(), samples.size(), out);
    fe.Finish(out);
    return out;
}

}  // namespace Tavora::Tool
