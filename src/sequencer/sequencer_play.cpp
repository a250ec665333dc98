// Playing a sequence: the enumerations over active and all clips, and Apply.
// Tracks are visited by index, re-checking the count, so a callback that
// edits the track list cannot make a walk read past it.
#include "sequencer/sequencer_impl.h"

#include "tavora/animator.h"
#include "tavora/target_link.h"

namespace Tavora {

namespace {

// Null stands for both no item and an item that is not a TargetLink. A curve bound to such an item
// is skipped by EnumTargetValues for want of an expression and by EnumCurveValues for being bound.
Expression* ExpressionOf(IMMItem* item) {
    if (item == nullptr) return nullptr;
    auto* link = dynamic_cast<TargetLink*>(item);
    return link != nullptr ? link->GetExpression() : nullptr;
}

bool IsCurve(IClip* clip) { return clip != nullptr && clip->GetKind() == CurveClipKind; }

// Visits every clip of a track for the enumerations that see all clips; a
// nonzero result of fn skips the rest of this track.
template <class Fn>
void EachClip(ITrack* track, Fn fn) {
    // ForEach takes a plain function pointer, so the capturing callable travels behind its void
    // pointer. Walk may live on the stack because ForEach finishes before EachClip returns.
    struct Walk {
        Fn& fn;
        static int Step(IClip* clip, void* self, void*) { return static_cast<Walk*>(self)->fn(clip); }
    } walk{fn};
    // The result of ForEach is dropped here; a caller that must stop the whole walk has to keep
    // it, as ForEachCurve does.
    track->ForEach(&Walk::Step, &walk, nullptr);
}

// Returns 0 even for a curve without an expression, since a nonzero result would end
// EnumActiveCurves and leave later tracks unapplied.
int ApplyToAnimator(IMMItem* item, float value, std::int32_t flags, void* user) {
    Expression* expression = ExpressionOf(item);
    if (expression == nullptr) return 0;
    auto* animator = static_cast<IAnimator*>(user);
    if (flags & ClipOverrideFlag)
        animator->ApplyExpressionOverride(expression, value);
    else
        animator->ApplyExpression(expression, value);
    return 0;
}

}  // namespace

// A track gives at most one clip. The end is exclusive: a clip from 100 to 200 is active at 199
// but not at 200.
IClip* Sequencer::ActiveClip(ITrack* track, std::uint32_t t) {
    return (track->GetFlags() & TrackEnabledFlag) ? track->ClipAt(t) : nullptr;
}

int Sequencer::EnumCurveValues(std::uint32_t t, CurveValueFn cb, void* user) {
    // The length is exclusive too: with length 1000 the last time that reports anything is 999,
    // and with length 0 none does.
    if (t >= length_ || cb == nullptr) return 0;
    int count = 0;
    for (std::size_t i = 0; i < tracks_.size(); ++i) {
        IClip* clip = ActiveClip(tracks_[i], t);
        if (!IsCurve(clip) || clip->GetBoundItem() != nullptr) continue;
        // Counted before the call, so the clip whose callback stops the walk is included.
        ++count;
        if (cb(this, clip->GetName(), clip->ValueAt(t), static_cast<int>(i), clip->GetFlags(), user)) break;
    }
    return count;
}

int Sequencer::EnumUnboundCurves(CurveFn cb, void* user) {
    // Without a tree nothing is reported, although EnumCurveValues still reports unbound curves
    // then.
    if (cb == nullptr || tree_ == nullptr) return 0;
    int count = 0;
    for (std::size_t i = 0; i < tracks_.size(); ++i) {
        EachClip(tracks_[i], [&](IClip* clip) {
            if (!IsCurve(clip) || clip->GetBoundItem() != nullptr) return 0;
            ++count;
            // A nonzero result skips only the rest of this track. With two tracks of three unbound
            // curves and a callback returning 1, the count is 2.
            return cb(this, clip->GetName(), clip->GetFlags(), user);
        });
    }
    return count;
}

int Sequencer::EnumTargetValues(std::uint32_t t, TargetValueFn cb, void* user) {
    if (t >= length_ || cb == nullptr) return 0;
    int count = 0;
    for (std::size_t i = 0; i < tracks_.size(); ++i) {
        IClip* clip = ActiveClip(tracks_[i], t);
        if (!IsCurve(clip)) continue;
        Expression* expression = ExpressionOf(clip->GetBoundItem());
        if (expression == nullptr) continue;
        ++count;
        if (cb(this, expression, clip->ValueAt(t), static_cast<int>(i), clip->GetFlags(), user)) break;
    }
    return count;
}

// Disabled tracks and clips beyond the length are included, as neither is tested here.
int Sequencer::EnumBoundCurves(TargetFn cb, void* user) {
    if (cb == nullptr || tree_ == nullptr) return 0;
    int count = 0;
    for (std::size_t i = 0; i < tracks_.size(); ++i) {
        EachClip(tracks_[i], [&](IClip* clip) {
            if (!IsCurve(clip)) return 0;
            Expression* expression = ExpressionOf(clip->GetBoundItem());
            if (expression == nullptr) return 0;
            ++count;
            return cb(this, expression, clip->GetFlags(), user);
        });
    }
    return count;
}

int Sequencer::EnumActiveTexts(std::uint32_t t, ActiveTextFn cb, void* user) {
    if (t >= length_ || cb == nullptr) return 0;
    int count = 0;
    for (std::size_t i = 0; i < tracks_.size(); ++i) {
        IClip* clip = ActiveClip(tracks_[i], t);
        if (clip == nullptr || clip->GetKind() != TextClipKind || clip->GetText() == nullptr) continue;
        ++count;
        const std::uint32_t start = clip->GetStart();
        // The difference cannot wrap, because ClipAt only returns a clip with start <= t: start
        // 400 at t 1000 gives 600.
        if (cb(this, clip->GetText(), start, t - start, static_cast<int>(i), clip->GetFlags(), user)) break;
    }
    return count;
}

int Sequencer::EnumTexts(TextFn cb, void* user) {
    if (cb == nullptr) return 0;
    int count = 0;
    for (std::size_t i = 0; i < tracks_.size(); ++i) {
        EachClip(tracks_[i], [&](IClip* clip) {
            if (clip->GetKind() != TextClipKind || clip->GetText() == nullptr) return 0;
            ++count;
            return cb(this, clip->GetText(), clip->GetStart(), clip->GetFlags(), user);
        });
    }
    return count;
}

int Sequencer::ForEachCurve(ClipFn fn, void* a) {
    if (fn == nullptr) return 0;
    for (std::size_t i = 0; i < tracks_.size(); ++i) {
        int result = 0;
        EachClip(tracks_[i], [&](IClip* clip) {
            // The walk of the track ends at the first nonzero result, so no later clip overwrites
            // it before the outer loop tests it.
            if (IsCurve(clip)) result = fn(clip, a, nullptr);
            return result;
        });
        if (result != 0) return result;
    }
    return 0;
}

// Clips of every kind are passed, not just curves, and the return value is the callback's own
// result rather than a count.
int Sequencer::EnumActiveValues(std::uint32_t t, ClipValueFn fn, void* user) {
    if (t >= length_ || fn == nullptr) return 0;
    for (std::size_t i = 0; i < tracks_.size(); ++i) {
        IClip* clip = ActiveClip(tracks_[i], t);
        if (clip == nullptr) continue;
        if (const int r = fn(clip, clip->ValueAt(t), user)) return r;
    }
    return 0;
}

int Sequencer::EnumActiveCurves(std::uint32_t t, ActiveCurveFn cb, void* user) {
    if (t >= length_ || cb == nullptr) return 0;
    for (std::size_t i = 0; i < tracks_.size(); ++i) {
        IClip* clip = ActiveClip(tracks_[i], t);
        if (!IsCurve(clip)) continue;
        // The bound item may be null here, so the callback must cope with that, as ApplyToAnimator
        // does through ExpressionOf.
        if (const int r = cb(clip->GetBoundItem(), clip->ValueAt(t), clip->GetFlags(), user)) return r;
    }
    return 0;
}

// Later tracks are applied later, so with several clips on one expression the
// last track's contribution comes last.
int Sequencer::Apply(IAnimator* animator, std::uint32_t t) {
    if (animator != nullptr) EnumActiveCurves(t, &ApplyToAnimator, animator);
    return 0;
}

}  // namespace Tavora
