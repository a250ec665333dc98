#include <pthread.h>

#include "platform/platform.h"

namespace Tavora::Platform {

namespace {
// Statically initialised, so they exist before any constructor of the
// library runs and need no teardown.
pthread_mutex_t g_locks[2] = {PTHREAD_MUTEX_INITIALIZER, PTHREAD_MUTEX_INITIALIZER};
}  // namespace

void Lock(LockId id) { pthread_mutex_lock(&g_locks[static_cast<int>(id)]); }
void Unlock(LockId id) { pthread_mutex_unlock(&g_locks[static_cast<int>(id)]); }

}  // namespace Tavora::Platform
