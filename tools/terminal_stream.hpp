#pragma once

// Data printed to a terminal (an export that was not sent to a file or a pipe) reaches it with its
// controls escaped: a kernel name holding an escape sequence must not act on the person's terminal.

#include <ostream>
#include <streambuf>
#include <string>

namespace vyr_tool {

// Passes what is written on to `out`, controls escaped as vyr_package::escape_controls does.
class TerminalBuffer : public std::streambuf {
 public:
  explicit TerminalBuffer(std::ostream& out) : out_(out) {}
  TerminalBuffer(const TerminalBuffer&) = delete;
  TerminalBuffer& operator=(const TerminalBuffer&) = delete;
  ~TerminalBuffer() override;

 protected:
  int_type overflow(int_type c) override;
  std::streamsize xsputn(const char* text, std::streamsize count) override;
  int sync() override;

 private:
  // Escapes and passes on what is held, but bytes that may begin a control cut off at its end
  // unless `all`.
  void pass(bool all);

  std::ostream& out_;
  std::string held_, escaped_;
};

// Whether standard output is a terminal, where data is shown escaped.
bool standard_output_is_terminal();

}  // namespace vyr_tool
