// Channel references: the name and process-wide index through which an
// expression addresses a muscle, a joint or a custom channel of an animator.
#ifndef TAVORA_CHANNEL_REF_H
#define TAVORA_CHANNEL_REF_H

#include "config.h"

namespace Tavora {

// A reference to a muscle channel. Owned by the item that made it.
class TAVORA_INTERFACE MuscleRef {
public:
    // Copies the NUL-terminated name at source (at most 63 characters are
    // kept) and returns the position just after the source's terminator.
    virtual const char* LoadName(const char* source) = 0;
    virtual const char* GetName() = 0;
    // Destroys and frees the reference; its index becomes free for reuse.
    virtual void Destroy() = 0;
    // The index, unique among all live references of the process.
    virtual int GetIndex() = 0;

protected:
    ~MuscleRef() {}
};

// A reference to a joint; which angle is driven is kept by the link.
class TAVORA_INTERFACE JointRef {
public:
    virtual const char* LoadName(const char* source) = 0;
    virtual const char* GetName() = 0;
    virtual void Destroy() = 0;
    virtual int GetIndex() = 0;

protected:
    ~JointRef() {}
};

// A reference to a custom channel, whose values the host reads back.
class TAVORA_INTERFACE CustomRef {
public:
    virtual const char* LoadName(const char* source) = 0;
    virtual const char* GetName() = 0;
    virtual void Destroy() = 0;
    virtual int GetIndex() = 0;

protected:
    ~CustomRef() {}
};

}  // namespace Tavora

#endif
