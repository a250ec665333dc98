// A file written whole or not at all. The bytes go to a new file beside the
// target, made exclusively under a name of its own with the target's
// permissions; only once everything was written and reached the disk does it
// take the target's place, in one move, and only when the caller may write
// the target. Every failure removes the new file and leaves the target as it
// was. Two replacements of one target at once each write their own file:
// the target ends as one of them, whole.
#pragma once

#include <string>

#include "storage/disk_stream.h"

namespace Tavora {

class FileReplacement {
public:
    // Makes the new file beside target (a path of at most 259 characters).
    explicit FileReplacement(const char* target);
    // Removes the new file unless Commit moved it into place.
    ~FileReplacement();
    FileReplacement(const FileReplacement&) = delete;
    FileReplacement& operator=(const FileReplacement&) = delete;

    // Where to write; null when the new file could not be made.
    IDataStream* Stream() const { return stream_; }
    // Closes the stream, pushing every byte to the disk, and moves the new
    // file over the target; false when any of it failed (the target was
    // then not touched).
    bool Commit();

private:
    std::string target_;
    std::string temporary_;
    DiskStream* stream_ = nullptr;
    bool committed_ = false;
};

}  // namespace Tavora
