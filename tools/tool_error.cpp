#include "tool_error.hpp"

#include <cctype>
#include <sstream>

namespace vyr_tool {

namespace {

// The message layer describes a failed check as "expected <expression>; <Reason>." (sometimes with
// the values in brackets before the semicolon): the reason is what a person can act on.
std::string message_layer_reason(const std::string& description) {
  std::string reason = description;
  const auto separator = description.find("; ");
  if (description.starts_with("expected ") && separator != std::string::npos)
    reason = description.substr(separator + 2);
  if (reason.ends_with('.')) reason.pop_back();
  if (!reason.empty())
    reason[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(reason[0])));
  return reason;
}

}  // namespace

std::string kind_name(vyr_package::ErrorKind kind) {
  std::ostringstream os;
  os << kind;
  return os.str();
}

std::string error_text(const vyr_package::PackageError& error, const std::string& path) {
  // The library names the file first; the tool names it once, before every message.
  if (error.kind() == vyr_package::ErrorKind::Io) {
    const std::string& message = error.message();
    const std::string named = path + ": ";
    return "cannot read: " + (message.starts_with(named) ? message.substr(named.size()) : message);
  }
  if (error.kind() != vyr_package::ErrorKind::Capnp) return error.to_string();
  const std::string& field = error.field_path();
  return (field.empty() ? std::string() : field + ": ") +
         "malformed message: " + message_layer_reason(error.message());
}

}  // namespace vyr_tool
