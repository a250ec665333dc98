// A progress bar on standard error, drawn only when it is a terminal so
// that logs and pipes stay clean.
#pragma once

#include <string>

namespace Tavora::Tool {

class Progress {
public:
    Progress(std::string label, int total);
    ~Progress();
    void Step(int done);
    // With a note after the count ("1:20 left"), redrawn on every call.
    void Step(int done, const std::string& note);
    void Finish();

private:
    void Draw(int done, const std::string& note);

    std::string label_;
    int total_;
    bool active_;
    int lastWidth_ = -1;
};

}  // namespace Tavora::Tool
