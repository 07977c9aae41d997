// Interposes the blocking lock calls of the C library for the test binary: a definition in the
// executable wins over the library's, so every call from our code, JUCE and the C++ runtime comes
// through here first and is forwarded to the library's own function found with RTLD_NEXT.
// Non-blocking tries (pthread_mutex_trylock and friends) are deliberately left alone.
#include "realtime/AllocationCounter.h"

#if defined(__SANITIZE_THREAD__)
 #define VARN_LOCK_COUNTING 0
#elif defined(__has_feature)
 #if __has_feature(thread_sanitizer)
  #define VARN_LOCK_COUNTING 0
 #endif
#endif
#ifndef VARN_LOCK_COUNTING
 #define VARN_LOCK_COUNTING 1
#endif

namespace
{
thread_local bool lockCountingOn = false;
thread_local long long locksCounted = 0;
} // namespace

namespace varn::test
{
ScopedLockCounter::ScopedLockCounter() noexcept : startCount(locksCounted), wasCounting(lockCountingOn)
{
    lockCountingOn = true;
}

ScopedLockCounter::~ScopedLockCounter() { lockCountingOn = wasCounting; }

long long ScopedLockCounter::getCount() const noexcept { return locksCounted - startCount; }

bool ScopedLockCounter::isAvailable() noexcept { return VARN_LOCK_COUNTING != 0; }
} // namespace varn::test

#if VARN_LOCK_COUNTING

 #include <dlfcn.h>
 #include <pthread.h>
 #include <semaphore.h>

 #include <atomic>
 #include <cstdlib>
 #include <ctime>

namespace
{
void countBlockingCall() noexcept
{
    if (lockCountingOn)
        ++locksCounted;
}

/** The C library's own function. Resolved on first use without any lock or static guard of our
    own (a guard could itself wait on a lock and come back here); racing first calls merely look
    the symbol up twice. */
template <typename Function>
Function realFunction(std::atomic<void*>& cache, const char* name, const char* version = nullptr) noexcept
{
    void* symbol = cache.load(std::memory_order_acquire);
    if (symbol == nullptr)
    {
        // The condition-variable calls exist in two versions; the plain lookup may find the old one.
        if (version != nullptr)
            symbol = dlvsym(RTLD_NEXT, name, version);
        if (symbol == nullptr)
            symbol = dlsym(RTLD_NEXT, name);
        if (symbol == nullptr)
            std::abort();
        cache.store(symbol, std::memory_order_release);
    }
    return reinterpret_cast<Function>(symbol);
}

 #define VARN_FORWARD(name, version, ...)                                                  \
     static std::atomic<void*> cache { nullptr };                                          \
     countBlockingCall();                                                                  \
     return realFunction<decltype(&::name)>(cache, #name, version)(__VA_ARGS__)
} // namespace

// The tests compile with hidden visibility, as the library does: a definition that takes the C
// library's place for the whole process, shared libraries included, must be exported to do so.
#pragma GCC visibility push(default)
extern "C"
{
int pthread_mutex_lock(pthread_mutex_t* mutex) noexcept { VARN_FORWARD(pthread_mutex_lock, nullptr, mutex); }

int pthread_mutex_timedlock(pthread_mutex_t* mutex, const struct timespec* until) noexcept
{
    VARN_FORWARD(pthread_mutex_timedlock, nullptr, mutex, until);
}

int pthread_mutex_clocklock(pthread_mutex_t* mutex, clockid_t clock, const struct timespec* until) noexcept
{
    VARN_FORWARD(pthread_mutex_clocklock, nullptr, mutex, clock, until);
}

int pthread_rwlock_rdlock(pthread_rwlock_t* lock) noexcept { VARN_FORWARD(pthread_rwlock_rdlock, nullptr, lock); }
int pthread_rwlock_wrlock(pthread_rwlock_t* lock) noexcept { VARN_FORWARD(pthread_rwlock_wrlock, nullptr, lock); }

int pthread_rwlock_timedrdlock(pthread_rwlock_t* lock, const struct timespec* until) noexcept
{
    VARN_FORWARD(pthread_rwlock_timedrdlock, nullptr, lock, until);
}

int pthread_rwlock_timedwrlock(pthread_rwlock_t* lock, const struct timespec* until) noexcept
{
    VARN_FORWARD(pthread_rwlock_timedwrlock, nullptr, lock, until);
}

int pthread_cond_wait(pthread_cond_t* condition, pthread_mutex_t* mutex)
{
    VARN_FORWARD(pthread_cond_wait, "GLIBC_2.3.2", condition, mutex);
}

int pthread_cond_timedwait(pthread_cond_t* condition, pthread_mutex_t* mutex, const struct timespec* until)
{
    VARN_FORWARD(pthread_cond_timedwait, "GLIBC_2.3.2", condition, mutex, until);
}

int pthread_cond_clockwait(pthread_cond_t* condition, pthread_mutex_t* mutex, clockid_t clock,
                           const struct timespec* until)
{
    VARN_FORWARD(pthread_cond_clockwait, nullptr, condition, mutex, clock, until);
}

int sem_wait(sem_t* semaphore) { VARN_FORWARD(sem_wait, nullptr, semaphore); }
int sem_timedwait(sem_t* semaphore, const struct timespec* until) { VARN_FORWARD(sem_timedwait, nullptr, semaphore, until); }

int sem_clockwait(sem_t* semaphore, clockid_t clock, const struct timespec* until)
{
    VARN_FORWARD(sem_clockwait, nullptr, semaphore, clock, until);
}
}
#pragma GCC visibility pop

 #undef VARN_FORWARD
#endif
