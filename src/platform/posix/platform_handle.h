// The open byte stream of a POSIX system: a file descriptor.
#pragma once

namespace platform {

using Handle = int;
// No open stream: a value no descriptor has.
inline constexpr Handle kNoHandle = -1;

}  // namespace platform
