#pragma once

// Struct lists as the readers accept them. The message layer lets a list of bytes or bits stand in
// for a struct list, up to 64 elements to a word, and lets a composite list hold elements of zero
// words, any number of them in no space at all; every record the readers build from an element is
// many times larger, so either would turn a small message into a huge allocation. No writer of
// these messages produces one (every struct in them is at least a word), so a non-empty struct
// list must be in the composite encoding with elements of at least a word, which keeps decoded
// elements at most one per word of the message.

#include <capnp/any.h>
#include <capnp/list.h>

#include "core/failure.hpp"

namespace vyr_package::detail {

template <class List>
List struct_list(List list) {
  if (list.size() == 0) return list;
  if (capnp::AnyList::Reader(list).getElementSize() != capnp::ElementSize::INLINE_COMPOSITE)
    fail(PackageError::capnp("FAILED", "struct list is not in the composite encoding"));
  // A composite list's elements all have the size its tag gives; the first one shows it.
  const capnp::AnyStruct::Reader first = list[0];
  if (first.getDataSection().size() == 0 && first.getPointerSection().size() == 0)
    fail(PackageError::capnp("FAILED", "struct list elements are empty (zero words each)"));
  return list;
}

}  // namespace vyr_package::detail
