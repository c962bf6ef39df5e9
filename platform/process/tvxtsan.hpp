// What the process family tells ThreadSanitizer, in a build with it (TVX_TSAN), about what
// it cannot see for itself; nothing in other builds.
#pragma once

#include <cstddef>

#if defined(__SANITIZE_THREAD__)
#define TVX_THREAD_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define TVX_THREAD_SANITIZER 1
#endif
#endif

#ifdef TVX_THREAD_SANITIZER
#include <sanitizer/tsan_interface.h>
#endif

namespace tvx {

#ifdef TVX_THREAD_SANITIZER
// ThreadSanitizer keeps its per-thread state (some 700 KB) in static TLS, which the C
// library takes from the top of each thread's stack.
constexpr size_t kSanitizerStackReserve = 1024u * 1024u;
// Around a timed lock by a call it does not intercept (pthread_mutex_clocklock): whether it
// took the mutex.
inline void sanitizerBeforeTimedLock(void *mutex) { __tsan_mutex_pre_lock(mutex, __tsan_mutex_try_lock); }
inline void sanitizerAfterTimedLock(void *mutex, bool taken) {
  __tsan_mutex_post_lock(mutex, __tsan_mutex_try_lock | (taken ? 0 : __tsan_mutex_try_lock_failed), 0);
}
// A mutex that the ending thread holds: the kernel hands it to its next taker (owner died).
inline void sanitizerMutexAbandoned(void *mutex) {
  __tsan_mutex_pre_unlock(mutex, 0);
  __tsan_mutex_post_unlock(mutex, 0);
}
#else
constexpr size_t kSanitizerStackReserve = 0;
inline void sanitizerMutexAbandoned(void *) {}
inline void sanitizerBeforeTimedLock(void *) {}
inline void sanitizerAfterTimedLock(void *, bool) {}
#endif

}  // namespace tvx
