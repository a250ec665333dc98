#include "core/attachment_block.h"

#include <cstring>
#include <new>

namespace Tavora {

AttachmentBlock* AttachmentBlock::Create(int kind) { return new (std::nothrow) AttachmentBlock(kind); }

// A negative size or a null source for a non-zero size would copy from
// nowhere; such a call leaves the attachment empty and reports false.
bool AttachmentBlock::SetData(const void* data, int size) {
    data_.reset();
    size_ = 0;
    if (size == 0) return true;
    if (size < 0 || data == nullptr) return false;
    data_.reset(new (std::nothrow) unsigned char[static_cast<size_t>(size)]);
    if (!data_) return false;
    std::memcpy(data_.get(), data, static_cast<size_t>(size));
    size_ = size;
    return true;
}

bool AttachmentBlock::CopyData(void* destination) {
    if (size_ > 0 && data_ && destination != nullptr)
        std::memcpy(destination, data_.get(), static_cast<size_t>(size_));
    return true;
}

// Null, rather than a copy without the bytes, when memory runs out.
Attachment* AttachmentBlock::Clone() {
    AttachmentBlock* copy = Create(kind_);
    if (copy == nullptr) return nullptr;
    copy->CopyFrom(this);
    if (copy->GetSize() != GetSize()) {
        copy->ReleaseAndDelete();
        return nullptr;
    }
    return copy;
}

void AttachmentBlock::ReleaseAndDelete() {
    if (Release() <= 0) delete this;
}

void AttachmentBlock::CopyFrom(Attachment* source) {
    if (source == nullptr || source == this) return;
    kind_ = source->GetKind();
    data_.reset();
    size_ = 0;
    const int size = source->GetSize();
    if (size <= 0) return;
    data_.reset(new (std::nothrow) unsigned char[static_cast<size_t>(size)]);
    if (!data_) return;
    source->CopyData(data_.get());
    size_ = size;
}

}  // namespace Tavora
