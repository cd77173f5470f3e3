// The open byte stream of a POSIX system: a file descriptor; a started
// thread: a POSIX thread.
#pragma once

#include <pthread.h>

namespace platform {

using Handle = int;
// No open stream: a value no descriptor has.
inline constexpr Handle kNoHandle = -1;

using ThreadHandle = pthread_t;

}  // namespace platform
