/*
 * Wraps a pthread mutex for use from const methods; each enter() or successful tryEnter() needs
 * its own exit() on the same thread.
 */
#include "audio/CriticalSection.h"

namespace Orvane {
namespace Audio {

CriticalSection::CriticalSection() {
    pthread_mutexattr_t attributes;
    pthread_mutexattr_init(&attributes);
    pthread_mutexattr_settype(&attributes, PTHREAD_MUTEX_RECURSIVE);
    pthread_mutexattr_setprotocol(&attributes, PTHREAD_PRIO_INHERIT);
    pthread_mutex_init(&mMutex, &attributes);
    // The mutex keeps its settings after this, as an initialised mutex no longer depends on the
    // attributes object.
    pthread_mutexattr_destroy(&attributes);
}

CriticalSection::~CriticalSection() {
    pthread_mutex_destroy(&mMutex);
}

void CriticalSection::enter() const {
    pthread_mutex_lock(&mMutex);
}

bool CriticalSection::tryEnter() const {
    return pthread_mutex_trylock(&mMutex) == 0;
}

void CriticalSection::exit() const {
    pthread_mutex_unlock(&mMutex);
}

} // namespace Audio
} // namespace Orvane
