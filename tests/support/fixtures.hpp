#pragma once

// Packages and assertions shared by the suites.

#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>

#include "vyr_package/vyr_package.hpp"

namespace vyr_test {

using namespace vyr_package;

// One tile, tile 0, with one 8-byte segment at the window's base holding 1, 2, 3, 4.
Application minimal_package();

// The minimal package plus a profiling plan, a config write, debug symbols and regions and a
// host exchange with one batched call: every kind of list is present.
Application reference_package();

// The reference package's host exchange: two pages and the call "batched".
HostExchange batched_host_exchange();

// A step with metadata and two exchange activities.
ProfileStep reference_step();

// One tile with four samples of every step kind; the counters wrap between them.
ProfileReport reference_report();

template <class T>
std::string debug_text(const T& value) {
  std::ostringstream os;
  os << value;
  return os.str();
}

// Expects `result` to fail as Invalid with exactly `message`.
template <class R>
::testing::AssertionResult fails_with(const R& result, const std::string& message) {
  if (result.has_value())
    return ::testing::AssertionFailure() << "succeeded, expected: " << message;
  const PackageError& error = result.error();
  if (error.kind() != ErrorKind::Invalid || error.message() != message) {
    return ::testing::AssertionFailure()
           << "failed with " << error << ", expected Invalid(\"" << message << "\")";
  }
  return ::testing::AssertionSuccess();
}

template <class R>
::testing::AssertionResult fails_as(const R& result, ErrorKind kind) {
  if (result.has_value()) return ::testing::AssertionFailure() << "succeeded, expected " << kind;
  if (result.error().kind() != kind) {
    return ::testing::AssertionFailure()
           << "failed with " << result.error() << ", expected " << kind;
  }
  return ::testing::AssertionSuccess();
}

template <class R>
::testing::AssertionResult succeeds(const R& result) {
  if (result.has_value()) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "failed with " << result.error();
}

// Success when `message` is null, otherwise failure as Invalid with exactly `message`.
template <class R>
::testing::AssertionResult outcome_is(const R& result, const char* message) {
  return message == nullptr ? succeeds(result) : fails_with(result, message);
}

// One row of a rule table: a change to a valid package and the message it must then produce.
struct RuleCase {
  const char* name;
  std::function<void(Application&)> change;
  const char* message;  // nullptr: the package stays valid
};

inline void PrintTo(const RuleCase& rule, std::ostream* os) {
  *os << rule.name;
}

// The bytes of a package or report, written by the library.
template <class T>
std::vector<std::uint8_t> written(const T& value) {
  std::vector<std::uint8_t> bytes;
  EXPECT_TRUE(succeeds(value.write(bytes)));
  return bytes;
}

}  // namespace vyr_test
