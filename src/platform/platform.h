// The only place the engine reaches the operating system. One declaration,
// a POSIX backend for Linux and a Win32 backend for the Windows DLL.
#pragma once

namespace Tavora::Platform {

// The two process-wide locks: the model lock held for a whole model load and
// the registry lock around channel-reference indices. Both exist from library
// load to library unload.
enum class LockId { Model = 0, Registry = 1 };

void Lock(LockId id);
void Unlock(LockId id);

// Holds a lock for a scope; released on every exit, exceptions included.
class ScopedLock {
public:
    explicit ScopedLock(LockId id) : id_(id) { Lock(id_); }
    ~ScopedLock() { Unlock(id_); }
    ScopedLock(const ScopedLock&) = delete;
    ScopedLock& operator=(const ScopedLock&) = delete;

private:
    LockId id_;
};

// ASCII case-insensitive comparison of 8-bit strings: only A-Z and a-z fold,
// every other byte compares as itself. <0, 0 or >0 like strcmp.
int CompareNoCase(const char* a, const char* b);
inline bool EqualNoCase(const char* a, const char* b) { return CompareNoCase(a, b) == 0; }

// The case-sensitive comparison the item tree and the sequencer use for names
// (lstrcmpA on Windows, a byte comparison elsewhere).
int CompareExact(const char* a, const char* b);
inline bool EqualExact(const char* a, const char* b) { return CompareExact(a, b) == 0; }

// The library's one visible error report: a task-modal message box on
// Windows, one line "caption: text" on standard error elsewhere.
void ShowError(const char* caption, const char* text);

// Replaces the error report, for tests that capture messages instead of
// showing them. Null restores the platform's own. Returns the previous hook.
using ErrorHook = void (*)(const char* caption, const char* text);
ErrorHook SetErrorHook(ErrorHook hook);

}  // namespace Tavora::Platform
