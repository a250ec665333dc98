#include "storage/file_replacement.h"

#include <cstring>
#include <new>

#include "platform/files.h"

namespace Tavora {

FileReplacement::FileReplacement(const char* target) {
    if (target == nullptr || std::strlen(target) > Platform::kMaxPath) return;
    try {
        target_ = target;
        std::FILE* file = Platform::FileCreateBeside(target, temporary_);
        if (file == nullptr) return;
        // Without a stream the destructor removes the new file.
        stream_ = DiskStream::Adopt(file, temporary_.c_str());
    } catch (const std::bad_alloc&) {
        // Only the copy of the target's path can run out of memory, before
        // anything was made.
    }
}

FileReplacement::~FileReplacement() {
    if (stream_ != nullptr) stream_->CloseAndDelete();
    else if (!committed_ && !temporary_.empty()) Platform::DeleteFilePath(temporary_.c_str());
}

bool FileReplacement::Commit() {
    if (stream_ == nullptr) return false;
    DiskStream* stream = stream_;
    stream_ = nullptr;
    committed_ = stream->CloseChecked() && Platform::MoveIntoPlace(temporary_.c_str(), target_.c_str());
    return committed_;
}

}  // namespace Tavora
