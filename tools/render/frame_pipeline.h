// Draws frames on worker threads as they are made and writes each as a PNG
// into a folder. The producer hands frames in one at a time; a bounded
// queue between it and the workers keeps memory to a few frames however
// long the performance is.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "common/mesh.h"
#include "common/session.h"
#include "common/vec.h"
#include "render/image.h"
#include "render/rasterizer.h"

namespace Tavora::Tool {

struct FramePipelineOptions {
    std::string folder;               // receives frame_0000.png ...
    const Topology* faces = nullptr;  // null draws splats
    Camera camera;
    int workers = 0;                  // 0: one per core the process may use
    std::size_t queueDepth = 0;       // frames waiting to be drawn; 0: twice the workers
    std::vector<std::size_t> keep;    // indices whose images Finish returns
};

class FramePipeline {
public:
    // Creates the folder and removes the frames of an earlier run from it.
    explicit FramePipeline(FramePipelineOptions options);
    // Waits for the workers; errors not yet collected by Finish are dropped.
    ~FramePipeline();
    FramePipeline(const FramePipeline&) = delete;
    FramePipeline& operator=(const FramePipeline&) = delete;

    // Copies the positions of frame `index` into the queue, waiting while it
    // is full. Throws the first error a worker met (a PNG it could not write).
    void Submit(std::size_t index, const std::vector<V3>& positions);
    // Waits until every submitted frame is written; throws the first error.
    // Returns the images of the kept indices.
    std::map<std::size_t, Image> Finish();

    // The most frames that were queued or being drawn at one time.
    std::size_t PeakInFlight() const { return peak_; }
    int WorkerCount() const { return static_cast<int>(threads_.size()); }

private:
    struct Job {
        std::size_t index;
        std::vector<V3> positions;
    };
    void Work();
    void Stop();
    void RethrowLocked(std::unique_lock<std::mutex>& lock);

    FramePipelineOptions options_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<Job> queue_;
    std::vector<std::vector<V3>> spare_;  // position buffers to reuse
    std::size_t inFlight_ = 0, peak_ = 0, capacity_ = 0;
    bool closing_ = false;
    std::exception_ptr error_;
    std::map<std::size_t, Image> kept_;
    std::vector<std::thread> threads_;
};

// The contact sheet of a performance: its key frames side by side.
struct ContactSheetRules {
    int keyFrames = 12;  // frames spread evenly over the performance, the first and last among them
    int columns = 4;     // frames across the sheet
    int shrink = 2;      // each frame shrunk by this factor on the sheet
};

// At most rules.keyFrames indices of n frames, spread evenly, the first
// and the last among them.
std::vector<std::size_t> KeyFrames(std::size_t n, const ContactSheetRules& rules = {});

// The images of the key frames on one sheet, each labelled with its time
// and the viseme the session's sequence speaks then.
Image KeyFrameSheet(const Session& session, const std::map<std::size_t, Image>& images, const std::vector<std::size_t>& keys,
                    float fps, const ContactSheetRules& rules = {});

}  // namespace Tavora::Tool
