// A progress bar on standard error, drawn only when it is a terminal so
// that logs and pipes stay clean; and, for a caller that shows progress its
// own way (the Python package, the Blender add-on), a report of each step
// to the thread's progress sink.
#pragma once

#include <functional>
#include <string>

namespace Tavora::Tool {

// Hears the work's progress: the fraction of the stage at hand done, in
// [0, 1], and the stage's name (the bar's label: "aligning", "listening",
// "speaking" ...). A stage starts at 0 and, when it runs to its end, ends
// at 1; a later stage starts again at 0. The sink may throw to stop the
// work: the exception leaves through the step that reported.
using ProgressSink = std::function<void(double fraction, const std::string& stage)>;

// Sets the calling thread's progress sink for its lifetime (the one before
// is restored after). Each Progress made on the thread meanwhile reports to
// it, whether or not it draws a bar.
class ProgressSinkScope {
public:
    explicit ProgressSinkScope(ProgressSink sink);
    ~ProgressSinkScope();
    ProgressSinkScope(const ProgressSinkScope&) = delete;
    ProgressSinkScope& operator=(const ProgressSinkScope&) = delete;

private:
    ProgressSink previous_;
};

// True when the calling thread has a progress sink.
bool HasProgressSink();

class Progress {
public:
    // bar false: nothing on standard error, only the sink's reports.
    Progress(std::string label, int total, bool bar = true);
    ~Progress();
    void Step(int done);
    // With a note after the count ("1:20 left"), redrawn on every call.
    void Step(int done, const std::string& note);
    // Clears the bar and reports the stage done to the sink.
    void Finish();

private:
    void Draw(int done, const std::string& note);
    void Report(int done);
    void ClearBar();

    std::string label_;
    int total_;
    bool active_;
    int lastWidth_ = -1;
    int lastReported_ = -1;
    ProgressSink sink_;
};

}  // namespace Tavora::Tool
