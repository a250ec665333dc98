/*
 * Draws submitted frames on a pool of threads and picks the frames for a summary sheet. Submit
 * queues a copy of the positions, a worker renders it and writes the PNG, and Finish waits for the
 * last one before handing over the kept images. One mutex guards the queue, the counters, the
 * spare buffers and the first error, and one condition variable announces every change to them.
 * Finish comes after the last Submit, since it ends the workers.
 */
#include "render/frame_pipeline.h"

#include <sched.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "common/performance.h"
#include "common/tool_error.h"
#include "render/mp4.h"

namespace Tavora::Tool {

namespace {

// The cores this process may run on: its affinity mask, which a container,
// taskset or a job scheduler may narrow below the machine's count.
int UsableCores() {
    cpu_set_t set;
    CPU_ZERO(&set);
    // The call can fail, for instance on a machine with more CPUs than the fixed-size set holds;
    // the count below may then be 0 for unknown, hence the floor of 1.
    if (sched_getaffinity(0, sizeof set, &set) == 0) return std::max(1, CPU_COUNT(&set));
    return static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
}

// frame_ followed by four or more digits and .png.
bool IsFrameFile(const std::string& name) {
    // 14 is 6 for the prefix, 4 digits and 4 for the extension, as in frame_0000.png.
    if (name.size() < 14 || name.rfind("frame_", 0) != 0 || name.compare(name.size() - 4, 4, ".png") != 0)
        return false;
    return std::all_of(name.begin() + 6, name.end() - 4, [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

FramePipeline::FramePipeline(FramePipelineOptions options) : options_(std::move(options)) {
    std::error_code error;
    std::filesystem::create_directories(options_.folder, error);
    if (error) throw FileError(options_.folder, "cannot create the folder: " + error.message());
    if (!std::filesystem::is_directory(options_.folder, error))
        throw FileError(options_.folder, "not a folder: frames go into a folder");
    // Frames of an earlier, longer run would otherwise join this one's
    // numbering (and its video).
    for (const auto& entry : std::filesystem::directory_iterator(options_.folder, error))
        if (IsFrameFile(entry.path().filename().string())) std::filesystem::remove(entry.path(), error);

    int workers = options_.workers;
    if (workers <= 0) workers = UsableCores();
    // The limit covers frames queued and frames being drawn together: 4 workers give 8 by default.
    capacity_ = options_.queueDepth > 0 ? options_.queueDepth : 2 * static_cast<std::size_t>(workers);
    threads_.reserve(static_cast<std::size_t>(workers));
    for (int i = 0; i < workers; ++i) threads_.emplace_back([this] { Work(); });
}

FramePipeline::~FramePipeline() { Stop(); }

void FramePipeline::Stop() {
    {
        // Set under the lock, or a worker that has just tested its condition could miss the
        // wake-up and sleep on. A second call, as from the destructor after Finish, finds no
        // thread left to join.
        std::lock_guard lock(mutex_);
        closing_ = true;
    }
    changed_.notify_all();
    for (std::thread& t : threads_)
        if (t.joinable()) t.join();
}

void FramePipeline::RethrowLocked(std::unique_lock<std::mutex>& lock) {
    if (!error_) return;
    // The stored error stays in place, so later calls throw it again.
    std::exception_ptr error = error_;
    lock.unlock();
    std::rethrow_exception(error);
}

void FramePipeline::Submit(std::size_t index, const std::vector<V3>& positions) {
    std::unique_lock lock(mutex_);
    // An error also ends the wait, so the producer stops at the next frame.
    changed_.wait(lock, [this] { return inFlight_ < capacity_ || error_; });
    RethrowLocked(lock);
    // Reusing a finished frame's buffer spares an allocation, since assign keeps its capacity.
    std::vector<V3> copy;
    if (!spare_.empty()) {
        copy = std::move(spare_.back());
        spare_.pop_back();
    }
    copy.assign(positions.begin(), positions.end());
    queue_.push_back({index, std::move(copy)});
    peak_ = std::max(peak_, ++inFlight_);
    lock.unlock();
    // Producer and workers wait on the same variable, so waking just one thread could wake the
    // wrong one.
    changed_.notify_all();
}

void FramePipeline::Work() {
    std::unique_lock lock(mutex_);
    for (;;) {
        changed_.wait(lock, [this] { return !queue_.empty() || closing_; });
        // Closing alone does not end a worker; frames already queued are still drawn first.
        if (queue_.empty()) return;
        Job job = std::move(queue_.front());
        queue_.pop_front();
        const bool keep = std::find(options_.keep.begin(), options_.keep.end(), job.index) != options_.keep.end();
        lock.unlock();
        std::exception_ptr error;
        Image image;
        // An exception leaving a thread's function would terminate the process, so it is stored
        // for the producer.
        try {
            image = Render(job.positions, options_.faces, options_.camera);
            WritePng((std::filesystem::path(options_.folder) / FrameFileName(job.index)).string(), image);
        } catch (...) {
            error = std::current_exception();
        }
        lock.lock();
        if (error && !error_) error_ = error;
        if (keep && !error) kept_.emplace(job.index, std::move(image));
        spare_.push_back(std::move(job.positions));
        // Counted down after a failure too, otherwise Finish would wait forever.
        --inFlight_;
        changed_.notify_all();
    }
}

std::map<std::size_t, Image> FramePipeline::Finish() {
    {
        // This scope must end before Stop, which locks the same mutex.
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return inFlight_ == 0; });
    }
    Stop();
    std::unique_lock lock(mutex_);
    RethrowLocked(lock);
    return std::move(kept_);
}

std::vector<std::size_t> KeyFrames(std::size_t n, const ContactSheetRules& rules) {
    const std::size_t count = std::min<std::size_t>(rules.keyFrames, n);
    std::vector<std::size_t> keys;
    // With 100 frames and 12 keys the step is 99 / 11, giving 0, 9, 18 up to 99. A single key is
    // frame 0, which avoids dividing by zero.
    for (std::size_t k = 0; k < count; ++k) keys.push_back(count > 1 ? k * (n - 1) / (count - 1) : 0);
    return keys;
}

Image KeyFrameSheet(const Session& session, const std::map<std::size_t, Image>& images, const std::vector<std::size_t>& keys,
                    float fps, const ContactSheetRules& rules) {
    std::vector<Image> sheetImages;
    std::vector<std::string> labels;
    for (std::size_t k : keys) {
        // Throws std::out_of_range unless the key's image was kept, so keys must be among the
        // pipeline's keep indices.
        sheetImages.push_back(images.at(k));
        const std::uint32_t t = FrameTime(k, fps);
        char time[32];
        std::snprintf(time, sizeof time, "%.2f S", static_cast<double>(t) / 1000.0);
        const std::string viseme = session.SegmentAt(t);
        labels.push_back(std::string(time) + (viseme.empty() ? "" : "  " + viseme));
    }
    return ContactSheet(sheetImages, rules.columns, rules.shrink, labels);
}

}  // namespace Tavora::Tool
