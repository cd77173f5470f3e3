// The open byte stream of Windows: a HANDLE, written without <windows.h> so
// that common code need not include it; a started thread: its HANDLE too.
#pragma once

#include <cstdint>

namespace platform {

using Handle = void*;
// No open stream: INVALID_HANDLE_VALUE, which no opened file has.
inline Handle const kNoHandle = reinterpret_cast<Handle>(static_cast<std::intptr_t>(-1));

using ThreadHandle = void*;

}  // namespace platform
