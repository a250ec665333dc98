// A named facial control: one parameter in [-1, 1] drives any number of
// targets, each through its own curve.
#ifndef TAVORA_EXPRESSION_H
#define TAVORA_EXPRESSION_H

#include "config.h"
#include "channels.h"
#include "target_link.h"

namespace Tavora {

// Expressions are owned by the item tree. Their links are borrowed.
class TAVORA_INTERFACE Expression {
public:
    virtual const char* GetName() = 0;
    virtual void SetEnabled(bool enabled) = 0;
    virtual bool IsEnabled() = 0;
    // Copies the name (at most 63 characters are kept); returns the position
    // after the source's terminator.
    virtual const char* LoadName(const char* source) = 0;
    // Appends a link with an empty curve; false when it would make a cycle.
    virtual bool AddLink(TargetLink* link) = 0;
    virtual bool InsertLink(TargetLink* link, int position) = 0;
    virtual void RemoveLinkAt(int position) = 0;
    virtual void RemoveLink(TargetLink* link) = 0;
    // First link whose name equals name, ignoring letter case.
    virtual TargetLink* FindLink(const char* name) = 0;
    virtual TargetLink* GetLink(int position) = 0;
    virtual int GetLinkCount() = 0;
    // Copies the curve's keys out; returns the key count.
    virtual int GetLinkKeys(int position, float* xs, float* ys) = 0;
    virtual bool SetLinkKeys(int position, const float* xs, const float* ys, int count) = 0;
    virtual void Release() = 0;
    virtual bool Reserved1(int unused) = 0;
    virtual bool Reserved2(int unused) = 0;
    virtual int ApplyTo(IChannelSink* sink, float t) = 0;
    virtual int ApplyOverrideTo(IChannelSink* sink, float t) = 0;
    virtual int BindTo(IChannelBinder* binder) = 0;
    virtual int UnbindFrom(IChannelBinder* binder) = 0;

protected:
    ~Expression() {}
};

}  // namespace Tavora

#endif
