// The kind of an opened file (FileKind) from the system's own number for
// it: each system lists its numbers with their kinds, and a number it does
// not list is of a kind that cannot be told.
#pragma once

#include <cstddef>

#include "platform/platform.h"

namespace platform {

template <class Type>
struct SystemFileKind {
  Type type;
  FileKind kind;
};

template <class Type, std::size_t kCount>
constexpr FileKind KindOfFile(Type type, const SystemFileKind<Type> (&kinds)[kCount]) {
  for (const SystemFileKind<Type>& listed : kinds) {
    if (listed.type == type) return listed.kind;
  }
  return FileKind::Unknown;
}

}  // namespace platform
