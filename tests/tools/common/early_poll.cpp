// Loaded with LD_PRELOAD into the child-process tests: a poll() whose wait
// with a timeout ends after half of it with nothing ready, as a wait can
// end a little before its deadline (a timeout rounded down to whole
// milliseconds, a timer fired early on a busy machine). The parent's
// reading of the child's answer must still end at the deadline and never
// block in a read on a pipe with nothing in it.
#include <dlfcn.h>
#include <poll.h>

extern "C" int poll(struct pollfd* fds, nfds_t count, int timeout) {
    using Poll = int (*)(struct pollfd*, nfds_t, int);
    static const Poll real = reinterpret_cast<Poll>(dlsym(RTLD_NEXT, "poll"));
    return real(fds, count, timeout > 1 ? timeout / 2 : timeout);
}
