/*
 * Checks and repairs UTF-8 with one shared scanner. Runs of ASCII are skipped eight bytes at a
 * time. Each other byte is taken as a lead: the lead sets the sequence's width, and the second
 * byte's range rules out overlong, surrogate and out-of-range forms. utf8_error reports the first
 * bad sequence, while escape_invalid_utf8 rewrites each bad byte as \xNN.
 */
#include "core/utf8.hpp"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace vyr_package::detail {

namespace {

bool is_continuation(unsigned char byte) {
  return (byte & 0xC0) == 0x80;
}

// Bounds of the second byte of a sequence, which exclude overlong forms, surrogates and code
// points above U+10FFFF.
struct SecondByte {
  unsigned char low = 0x80;
  unsigned char high = 0xBF;
};

// For example, lead 0xE0 needs 0xA0 to 0xBF, since E0 followed by 80 to 9F would encode a code
// point below U+0800.
SecondByte second_byte_range(unsigned char lead) {
  switch (lead) {
    case 0xE0:
      return {0xA0, 0xBF};
    case 0xED:
      return {0x80, 0x9F};
    case 0xF0:
      return {0x90, 0xBF};
    case 0xF4:
      return {0x80, 0x8F};
    default:
      return {};
  }
}

std::size_t sequence_width(unsigned char lead) {
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  return 0;
}

// Skips ASCII eight bytes at a time.
std::size_t skip_ascii(const unsigned char* bytes, std::size_t i, std::size_t size) {
  while (i + 8 <= size) {
    std::uint64_t chunk;
    std::memcpy(&chunk, bytes + i, 8);
    // Any byte with its top bit set stops the fast loop, and the byte loop then stops exactly on
    // it.
    if (chunk & 0x8080808080808080ull) break;
    i += 8;
  }
  while (i < size && bytes[i] < 0x80) ++i;
  return i;
}

// How many bytes of the sequence starting at bytes[i] are valid: its width when it is whole.
std::size_t valid_prefix(const unsigned char* bytes, std::size_t i, std::size_t size) {
  const unsigned char lead = bytes[i];
  const std::size_t width = sequence_width(lead);
  if (width == 0) return 0;
  for (std::size_t k = 1; k < width; ++k) {
    // The text ends inside the sequence, so the k bytes seen so far are a valid but cut-off
    // prefix.
    if (i + k >= size) return k;
    const unsigned char byte = bytes[i + k];
    const bool fits =
        k == 1 ? byte >= second_byte_range(lead).low && byte <= second_byte_range(lead).high
               : is_continuation(byte);
    if (!fits) return k;
  }
  return width;
}

}  // namespace

std::optional<PackageError> utf8_error(std::string_view text) noexcept {
  const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t size = text.size();
  std::size_t i = skip_ascii(bytes, 0, size);
  while (i < size) {
    const std::size_t width = sequence_width(bytes[i]);
    const std::size_t valid = valid_prefix(bytes, i, size);
    if (valid != width || width == 0) {
      // A sequence cut off at the end, such as E2 82 as the last two bytes, gives valid 2 and
      // width 3; no length is given because more bytes could complete it.
      if (width != 0 && i + valid >= size) return PackageError::utf8(i, std::nullopt);
      return PackageError::utf8(i, std::max<std::size_t>(valid, 1));
    }
    i = skip_ascii(bytes, i + width, size);
  }
  return std::nullopt;
}

std::string escape_invalid_utf8(std::string_view text) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t size = text.size();
  std::string out;
  std::size_t copied = 0;  // bytes[copied, i) are valid and not yet in `out`
  std::size_t i = skip_ascii(bytes, 0, size);
  while (i < size) {
    const std::size_t width = sequence_width(bytes[i]);
    if (width != 0 && valid_prefix(bytes, i, size) == width) {
      i = skip_ascii(bytes, i + width, size);
      continue;
    }
    static constexpr char kDigits[] = "0123456789abcdef";
    out.append(text.substr(copied, i - copied));
    out += {'\\', 'x', kDigits[bytes[i] >> 4], kDigits[bytes[i] & 0xF]};
    // Only the lead byte is escaped. Its following bytes are looked at again as leads, so a stray
    // continuation byte is escaped too.
    copied = ++i;
    i = skip_ascii(bytes, i, size);
  }
  if (copied == 0) return std::string(text);
  out.append(text.substr(copied));
  return out;
}

}  // namespace vyr_package::detail
