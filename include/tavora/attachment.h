// A reference-counted block of host bytes with a host-defined kind.
#ifndef TAVORA_ATTACHMENT_H
#define TAVORA_ATTACHMENT_H

#include "config.h"

namespace Tavora {

// Holders take a reference when they store an attachment and drop it with
// ReleaseAndDelete; Release alone never frees. The library never interprets
// the bytes or the kind.
class TAVORA_INTERFACE Attachment {
public:
    virtual int AddRef() = 0;
    virtual int Release() = 0;
    virtual int GetKind() = 0;
    virtual void Reserved1(int unused) = 0;
    virtual int Reserved2() = 0;
    // Replaces the bytes with a copy of size bytes at data.
    virtual bool SetData(const void* data, int size) = 0;
    virtual int GetSize() = 0;
    // Copies GetSize() bytes to destination.
    virtual bool CopyData(void* destination) = 0;
    virtual bool Reserved3() = 0;
    // A new attachment with one reference and a copy of kind and bytes.
    virtual Attachment* Clone() = 0;
    virtual bool Reserved4(int unused) = 0;
    // Release; frees the attachment when no reference is left.
    virtual void ReleaseAndDelete() = 0;
    virtual bool Reserved5(int unused1, int unused2, int unused3) = 0;
    virtual int GetRefCount() = 0;
    virtual void SetKind(int kind) = 0;
    virtual void CopyFrom(Attachment* source) = 0;

protected:
    ~Attachment() {}
};

}  // namespace Tavora

#endif
