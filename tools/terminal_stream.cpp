/*
 * Collects written bytes in held_ and passes them through escape_controls to out_. At 64 KiB it
 * passes what it can and keeps the unconsumed tail, so a control split across writes is escaped
 * whole. sync and destruction pass everything.
 */
#include "terminal_stream.hpp"

#include <unistd.h>

#include "vyr_package/terminal_text.hpp"

namespace vyr_tool {

namespace {

constexpr std::size_t kHeldBytes = 64 * 1024;

}  // namespace

TerminalBuffer::~TerminalBuffer() {
  pass(true);
}

void TerminalBuffer::pass(bool all) {
  escaped_.clear();
  const std::size_t consumed = vyr_package::escape_controls(held_, escaped_, !all);
  held_.erase(0, consumed);
  out_.write(escaped_.data(), static_cast<std::streamsize>(escaped_.size()));
}

TerminalBuffer::int_type TerminalBuffer::overflow(int_type c) {
  // An EOF call writes nothing and reports success.
  if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
  const char byte = traits_type::to_char_type(c);
  return xsputn(&byte, 1) == 1 ? c : traits_type::eof();
}

std::streamsize TerminalBuffer::xsputn(const char* text, std::streamsize count) {
  held_.append(text, static_cast<std::size_t>(count));
  if (held_.size() >= kHeldBytes) pass(false);
  // Once out_ has failed, every write reports zero bytes taken, even though they were held.
  return out_ ? count : 0;
}

int TerminalBuffer::sync() {
  pass(true);
  out_.flush();
  return out_ ? 0 : -1;
}

bool standard_output_is_terminal() {
  return ::isatty(STDOUT_FILENO) == 1;
}

}  // namespace vyr_tool
