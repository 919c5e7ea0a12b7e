#pragma once

// The one error path out of the message layer. Code that walks a message may throw: the message
// layer throws kj::Exception, and the library's own decoding throws Failure. `guarded` runs such
// code and turns either into a PackageError, so no exception leaves a public function. Running out
// of memory is reported the same way, as the message layer reports exhausted resources
// (OVERLOADED), naming the `activity` ("reading an application package").

#include <kj/exception.h>

#include <cstddef>
#include <new>
#include <string_view>
#include <type_traits>
#include <vector>

#include "vyr_package/result.hpp"

namespace vyr_package::detail {

// One step of the way to a field: a field's name, or (with no name) a list element's index.
struct PathStep {
  std::string_view field;  // a name with static storage, from the records' descriptions
  std::size_t index = 0;
};

struct Failure {
  PackageError error;
  // Where it was found, innermost first, as the decoding it leaves adds each step; the path is
  // only spelled out once the failure reaches `guarded`.
  std::vector<PathStep> where = {};

  PackageError located() &&;
};

[[noreturn]] inline void fail(PackageError error) {
  throw Failure{std::move(error)};
}

PackageError capnp_error(const kj::Exception& exception);
PackageError out_of_memory(std::string_view activity);

template <class Work>
auto guarded(std::string_view activity, Work&& work) -> Result<std::invoke_result_t<Work>> {
  try {
    if constexpr (std::is_void_v<std::invoke_result_t<Work>>) {
      work();
      return {};
    } else {
      return work();
    }
  } catch (const kj::Exception& exception) {
    return capnp_error(exception);
  } catch (Failure& failure) {
    return std::move(failure).located();
  } catch (const std::bad_alloc&) {
    return out_of_memory(activity);
  }
}

// For work that reports its own failures as a Result: running out of memory while doing it
// becomes the out-of-memory error too, rather than an exception leaving the library.
template <class Work>
auto memory_guarded(std::string_view activity, Work&& work) -> std::invoke_result_t<Work> {
  try {
    return work();
  } catch (const std::bad_alloc&) {
    return out_of_memory(activity);
  }
}

// Unwraps a Result inside guarded code.
template <class T>
T take(Result<T>&& result) {
  if (!result) fail(std::move(result).error());
  return std::move(*result);
}

inline void take(Result<void>&& result) {
  if (!result) fail(std::move(result).error());
}

}  // namespace vyr_package::detail
