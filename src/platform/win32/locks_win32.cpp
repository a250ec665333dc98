// The two locks as critical sections, created when the library is loaded and
// deleted when it is unloaded.
#include "platform/platform.h"
#include "platform/win32/win32_backend.h"

namespace Tavora::Platform {

namespace {
// One critical section per LockId, in the order of the enumeration.
CRITICAL_SECTION g_sections[2];

// In tavora.dll the C runtime's DLL entry point constructs this object on
// DLL_PROCESS_ATTACH and destroys it on DLL_PROCESS_DETACH; in a static link
// it lives as long as the program. It sits in this file, which every user
// of a lock links, so that a static link cannot leave it out.
//
// A static object rather than a DllMain: MinGW's entry point runs the
// module's constructors before DllMain on attach and its destructors after
// DllMain on detach, so sections made in DllMain would not yet (or no
// longer) exist for a static object of the library that takes a lock. The
// highest initialisation priority makes this object the first constructed
// in the module and, destruction running in reverse, the last destroyed.
struct Sections {
    Sections() {
        for (CRITICAL_SECTION& section : g_sections) InitializeCriticalSection(&section);
    }
    ~Sections() {
        for (CRITICAL_SECTION& section : g_sections) DeleteCriticalSection(&section);
    }
    Sections(const Sections&) = delete;
    Sections& operator=(const Sections&) = delete;
};

[[gnu::init_priority(101)]] Sections g_lifetime;

CRITICAL_SECTION& Section(LockId id) { return g_sections[static_cast<int>(id)]; }
}  // namespace

void Lock(LockId id) { EnterCriticalSection(&Section(id)); }
void Unlock(LockId id) { LeaveCriticalSection(&Section(id)); }

}  // namespace Tavora::Platform
