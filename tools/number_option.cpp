#include "number_option.hpp"

#include <charconv>

namespace vyr_tool {

namespace {

std::uint64_t parse_number(const std::string& text, const std::string& option, std::uint64_t min,
                           std::uint64_t max) {
  std::uint64_t value = 0;
  const char* end = text.data() + text.size();
  // from_chars takes no sign, no leading space and no "0x": only digits are a number here.
  const auto [stop, error] = std::from_chars(text.data(), end, value);
  if (text.empty() || error != std::errc{} || stop != end || value < min || value > max) {
    throw CLI::ValidationError(option, "expects a whole number from " + std::to_string(min) +
                                           " to " + std::to_string(max) + ", not '" + text + "'");
  }
  return value;
}

}  // namespace

CLI::Option* add_number_option(CLI::App& command, const std::string& name, std::uint64_t& value,
                               std::uint64_t min, std::uint64_t max,
                               const std::string& description) {
  const std::string option = name.substr(0, name.find(','));
  return command
      .add_option_function<std::string>(
          name,
          [&value, option, min, max](const std::string& text) {
            value = parse_number(text, option, min, max);
          },
          description)
      ->type_name("UINT");
}

}  // namespace vyr_tool
