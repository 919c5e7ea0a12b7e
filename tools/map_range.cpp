/*
 * Turns a `START:END` option value into an address range inside tile memory, and registers such an
 * option on a CLI11 command. parse_address_range splits the text at the first colon and reads each
 * side with the local address parser. It then checks the order of the two addresses and checks
 * them against the window from tile_memory_window, throwing a ValidationError at the first
 * failure. add_range_option runs that parser from the option's callback and stores the result in
 * the caller's optional.
 */
#include "map_range.hpp"

#include <charconv>

#include "text_format.hpp"
#include "vyr_package/application.hpp"

namespace vyr_tool {

AddressRange tile_memory_window() {
  // The base is widened to 64 bits before the size is added, so the sum is computed in 64 bits;
  // the end is one past the window's last address.
  return {vyr_package::kTileMemoryBase,
          std::uint64_t{vyr_package::kTileMemoryBase} + vyr_package::kTileMemorySize};
}

namespace {

// Digits only (after "0x" for hexadecimal): from_chars would take neither a sign nor a prefix,
// and nothing may follow.
std::optional<std::uint64_t> address(std::string_view text) {
  int base = 10;
  if (text.starts_with("0x") || text.starts_with("0X")) {
    text.remove_prefix(2);
    base = 16;
  }
  std::uint64_t value = 0;
  const char* end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, value, base);
  // An empty side such as "0x" or the start of ":10" is refused here, as is a value too large for
  // 64 bits or trailing text such as "10k", which leaves stop short of end.
  if (text.empty() || error != std::errc{} || stop != end) return std::nullopt;
  return value;
}

}  // namespace

AddressRange parse_address_range(std::string_view text, const std::string& option) {
  // Only the first colon splits: in "1:2:3" the END side is "2:3", which address rejects.
  const std::size_t colon = text.find(':');
  const auto begin =
      colon == std::string_view::npos ? std::nullopt : address(text.substr(0, colon));
  const auto end = colon == std::string_view::npos ? std::nullopt : address(text.substr(colon + 1));
  if (!begin || !end) {
    throw CLI::ValidationError(option,
                               "expects START:END, two addresses in hexadecimal (0x4c000) "
                               "or decimal, not '" +
                                   std::string(text) + "'");
  }
  const std::string given = hex(*begin) + ":" + hex(*end);
  // END is exclusive, so START equal to END is refused as an empty range.
  if (*begin >= *end)
    throw CLI::ValidationError(option, given + " is empty: START must be below END");
  const AddressRange window = tile_memory_window();
  // END may equal the window's end, since both are one past the last address.
  if (*begin < window.begin || *end > window.end) {
    throw CLI::ValidationError(option, given + " is not within the tile memory window " +
                                           hex(window.begin) + ":" + hex(window.end));
  }
  return {*begin, *end};
}

CLI::Option* add_range_option(CLI::App& command, const std::string& name,
                              std::optional<AddressRange>& value, const std::string& description) {
  return command
      .add_option_function<std::string>(
          name,
          [&value, name](const std::string& text) { value = parse_address_range(text, name); },
          description)
      ->type_name("START:END");
}

}  // namespace vyr_tool
