/*
 * Refuses a list whose element count, or for struct lists its count times words per element,
 * exceeds the format's limit before narrowing it to unsigned.
 */
#include "wire/message_text.hpp"

#include "core/message_format.hpp"

namespace vyr_package::detail {

unsigned list_count(std::size_t count, std::string_view what, std::uint64_t words_per_element) {
  // For example, 1,000 elements of a three-word struct make 3,000 units, checked even though the
  // count alone fits.
  const std::uint64_t units = words_per_element == 0 ? count : count * words_per_element;
  if (count > kMaxListElements || units > kMaxListElements) {
    fail(PackageError::invalid(format_message(
        "{} holds {} elements, more than the message format allows ({} elements or words)", what,
        count, kMaxListElements)));
  }
  return static_cast<unsigned>(count);
}

}  // namespace vyr_package::detail
