// The library's implementation of Attachment.
#pragma once

#include <cstdint>
#include <memory>

#include "tavora/attachment.h"

namespace Tavora {

// Holds a kind, its own copy of a byte block and a manual reference count. size_ is above zero
// only while data_ holds that many bytes.
class AttachmentBlock final : public Attachment {
public:
    // One reference, no data. Null when memory runs out.
    static AttachmentBlock* Create(int kind);

    int AddRef() override { return ++refCount_; }
    // Only lowers the count: the object stays alive even at zero. ReleaseAndDelete is the call
    // that also deletes.
    int Release() override { return --refCount_; }
    int GetKind() override { return kind_; }
    void Reserved1(int) override {}
    int Reserved2() override { return 0; }
    bool SetData(const void* data, int size) override;
    int GetSize() override { return size_; }
    bool CopyData(void* destination) override;
    bool Reserved3() override { return false; }
    Attachment* Clone() override;
    bool Reserved4(int) override { return true; }
    void ReleaseAndDelete() override;
    bool Reserved5(int, int, int) override { return false; }
    int GetRefCount() override { return refCount_; }
    void SetKind(int kind) override { kind_ = kind; }
    void CopyFrom(Attachment* source) override;

private:
    explicit AttachmentBlock(int kind) : kind_(kind) {}
    // Private, so outside code can neither delete a block directly nor place one on the stack.
    ~AttachmentBlock() = default;

    std::int32_t kind_;
    std::int32_t size_ = 0;
    std::unique_ptr<unsigned char[]> data_;
    // The creator's own reference, so an unshared block goes with its first ReleaseAndDelete.
    std::int32_t refCount_ = 1;
};

}  // namespace Tavora
