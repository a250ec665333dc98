// The library's Expression: named links to targets, one curve per link. The
// item tree makes, stores and files expressions; the layers that apply them
// (animator, sequencer, eyes) use only the Expression interface, so the class
// lives with the shared objects below them all.
#pragma once

#include <vector>

#include "core/named_object.h"
#include "math/spline_cub.h"
#include "tavora/expression.h"

namespace Tavora {

class ExpressionImpl final : public Expression, public NamedObject {
public:
    const char* GetName() override { return name_; }
    void SetEnabled(bool enabled) override { enabled_ = enabled; }
    bool IsEnabled() override { return enabled_; }
    const char* LoadName(const char* source) override { return LoadNameField(source); }
    bool AddLink(TargetLink* link) override;
    bool InsertLink(TargetLink* link, int position) override;
    void RemoveLinkAt(int position) override;
    void RemoveLink(TargetLink* link) override;
    TargetLink* FindLink(const char* name) override;
    TargetLink* GetLink(int position) override;
    int GetLinkCount() override { return static_cast<int>(links_.size()); }
    int GetLinkKeys(int position, float* xs, float* ys) override;
    bool SetLinkKeys(int position, const float* xs, const float* ys, int count) override;
    void Release() override { delete this; }
    bool Reserved1(int) override { return false; }
    bool Reserved2(int) override { return false; }
    int ApplyTo(IChannelSink* sink, float t) override;
    int ApplyOverrideTo(IChannelSink* sink, float t) override;
    int BindTo(IChannelBinder* binder) override;
    int UnbindFrom(IChannelBinder* binder) override;

    // The curve of the link at position, for readers and writers of files.
    const SplineCub* LinkCurve(int position) const;

private:
    friend Expression* CreateExpression(const char* name);
    ExpressionImpl() = default;
    ~ExpressionImpl() override = default;

    // ApplyTo, or ApplyOverrideTo when override is set.
    int Apply(IChannelSink* sink, float t, bool override);
    // BindTo (bind) or UnbindFrom over every link.
    int WalkBindings(IChannelBinder* binder, bool bind);
    // True when link, followed through nested expressions, comes back here.
    bool Reaches(TargetLink* link, int depth) const;
    bool ValidPosition(int position) const { return position >= 0 && position < GetLinkCountConst(); }
    int GetLinkCountConst() const { return static_cast<int>(links_.size()); }

    std::vector<TargetLink*> links_;  // borrowed from the item tree
    std::vector<SplineCub> curves_;   // curve k belongs to link k
    bool enabled_ = true;
};

// A new, enabled expression without links, named from name when it is not
// null. Null when memory runs out.
Expression* CreateExpression(const char* name);

}  // namespace Tavora
