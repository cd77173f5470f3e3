// The open byte stream of the WebAssembly System Interface: a descriptor
// number of the module's host; a started thread: none can be started there,
// so the handle only names one.
#pragma once

#include <cstdint>

namespace platform {

using Handle = std::uint32_t;
// No open stream: a value no descriptor has.
inline constexpr Handle kNoHandle = 0xFFFFFFFFu;

using ThreadHandle = unsigned;

}  // namespace platform
