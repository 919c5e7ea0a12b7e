#pragma once

// The tool's own failures: a message for stderr and the exit code that goes with it.

#include <optional>
#include <stdexcept>
#include <string>
#include <utility>

#include "exit_codes.hpp"
#include "vyr_package/error.hpp"

namespace vyr_tool {

// Without an exit code of its own, it ends the tool with the command's failure exit code.
class ToolError : public std::runtime_error {
 public:
  explicit ToolError(const std::string& message, std::optional<int> exit_code = std::nullopt)
      : std::runtime_error(message), exit_code_(exit_code) {}
  int exit_code() const noexcept { return exit_code_.value_or(failure_exit_code()); }

 private:
  std::optional<int> exit_code_;
};

// A file the command could not use. The path, a kind and the reason are kept apart, so that
// scripts can be told each: the kind is the library error's kind ("Capnp", "Invalid", ...), "Io"
// for a file that could not be read, or "ProfileReport" for a report given as a package.
class FileError : public ToolError {
 public:
  FileError(const std::string& path, std::string kind, const std::string& reason)
      : ToolError(path + ": " + reason), kind_(std::move(kind)), reason_(reason) {}
  const std::string& kind() const noexcept { return kind_; }
  const std::string& reason() const noexcept { return reason_; }

 private:
  std::string kind_;
  std::string reason_;
};

// A library failure as a person reads it: the library's text, after the field it was found in
// when there is one, except that a malformed message is described by the message layer's reason
// alone, without the source expression that failed inside it (the PackageError keeps that for
// callers who want it).
std::string error_text(const vyr_package::PackageError& error, const std::string& path);

// The name of a library error's kind, as FileError::kind gives it.
std::string kind_name(vyr_package::ErrorKind kind);

// "PATH: readable error text", for a library failure about one file.
[[noreturn]] inline void fail(const std::string& path, const vyr_package::PackageError& error) {
  throw FileError(path, kind_name(error.kind()), error_text(error, path));
}

// Unwraps a library result, or fails with its error about `context`.
template <class R>
decltype(auto) expect(R&& result, const std::string& context) {
  if (!result) fail(context, result.error());
  return *std::forward<R>(result);
}

}  // namespace vyr_tool
