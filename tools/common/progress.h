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
    void Finish();

private:
    std::string label_;
    int total_;
    bool active_;
    int lastWidth_ = -1;
};

}  // namespace Tavora::Tool
