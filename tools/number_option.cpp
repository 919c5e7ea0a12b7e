/*
 * Registers CLI11 options whose text is parsed here rather than by the library. add_number_option
 * accepts only plain decimal digits within [min, max], and add_decimal_option accepts only digits
 * with at most one point. Each callback captures the option's first name, throws
 * CLI::ValidationError with a message that names it, and stores the parsed value by reference in
 * the caller's variable.
 */
#include "number_option.hpp"

#include <charconv>

namespace vyr_tool {

namespace {

std::string range_in_words(std::uint64_t min, std::uint64_t max) {
  // A max of UINT64_MAX means no upper bound, so the message gives only the minimum.
  if (max == UINT64_MAX) return "a whole number of at least " + std::to_string(min);
  return "a whole number from " + std::to_string(min) + " to " + std::to_string(max);
}

std::uint64_t parse_number(const std::string& text, const std::string& option, std::uint64_t min,
                           std::uint64_t max) {
  std::uint64_t value = 0;
  const char* end = text.data() + text.size();
  // from_chars takes no sign, no leading space and no "0x": only digits are a number here.
  const auto [stop, error] = std::from_chars(text.data(), end, value);
  // An overflow such as 99999999999999999999 sets result_out_of_range and is refused like any
  // other bad text.
  if (text.empty() || error != std::errc{} || stop != end || value < min || value > max)
    throw CLI::ValidationError(option,
                               "expects " + range_in_words(min, max) + ", not '" + text + "'");
  return value;
}

bool plain_decimal(const std::string& text) {
  const auto point = text.find('.');
  const std::string whole = text.substr(0, point);
  const std::string fraction = point == std::string::npos ? "" : text.substr(point + 1);
  const auto digits = [](const std::string& part) {
    return part.find_first_not_of("0123456789") == std::string::npos;
  };
  // The whole part must be non-empty, and a point needs digits after it: "5" and "2.5" pass, while
  // ".5", "5.", "1.2.3" and "-1" fail.
  return !whole.empty() && digits(whole) && digits(fraction) &&
         (point == std::string::npos || !fraction.empty());
}

double parse_decimal(const std::string& text, const std::string& option) {
  double value = 0;
  if (plain_decimal(text)) {
    // A digit string too large for a double still fails here and ends in the same usage error.
    const auto [stop, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error == std::errc{} && stop == text.data() + text.size()) return value;
  }
  throw CLI::ValidationError(
      option, "expects a non-negative decimal number such as 5 or 2.5, not '" + text + "'");
}

std::string option_name(const std::string& name) {
  // "--count,-c" becomes "--count"; a name with no comma is kept whole.
  return name.substr(0, name.find(','));
}

}  // namespace

CLI::Option* add_number_option(CLI::App& command, const std::string& name, std::uint64_t& value,
                               std::uint64_t min, std::uint64_t max,
                               const std::string& description) {
  const std::string option = option_name(name);
  return command
      .add_option_function<std::string>(
          name,
          [&value, option, min, max](const std::string& text) {
            // The lambda holds `value` by reference, so that variable must outlive the parsing of
            // the command line.
            value = parse_number(text, option, min, max);
          },
          description)
      ->type_name("UINT");
}

CLI::Option* add_decimal_option(CLI::App& command, const std::string& name,
                                std::optional<double>& value, const std::string& description) {
  const std::string option = option_name(name);
  return command
      .add_option_function<std::string>(
          name, [&value, option](const std::string& text) { value = parse_decimal(text, option); },
          description)
      ->type_name("DECIMAL");
}

}  // namespace vyr_tool
