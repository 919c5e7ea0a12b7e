#pragma once

// Text made in small bits (a line or an object per sample) and handed to a stream in pieces of
// about 64 KiB: the stream's cost per call stays off the bits, and memory stays flat whatever the
// length of the whole text.

#include <cstddef>
#include <ostream>
#include <string>

namespace vyr_package::detail {

inline constexpr std::size_t kTextPieceBytes = 64 * 1024;

class TextPieces {
 public:
  explicit TextPieces(std::ostream& out) : out_(out) {}

  // Where the bits are appended.
  std::string& text() { return text_; }
  // Hands the text on once it is a piece's size; called between bits, so none is split.
  void pass_on_when_full() {
    if (text_.size() >= kTextPieceBytes) pass_on();
  }
  // Hands on what is left; called once the text is complete.
  void pass_on() {
    out_.write(text_.data(), static_cast<std::streamsize>(text_.size()));
    text_.clear();
  }

 private:
  std::ostream& out_;
  std::string text_;
};

}  // namespace vyr_package::detail
