/*
 * Lets the tool choose a log level by name and prints the library's log events. parse_log_level
 * matches a name against each level's library name in lowercase. print_log_events installs a sink
 * that formats each event at or above the chosen level as one stderr line: level, target, escaped
 * message, then name=value fields.
 */
#include "log_printer.hpp"

#include <iostream>
#include <sstream>
#include <variant>

#include "vyr_package/terminal_text.hpp"

namespace vyr_tool {

using vyr_package::LogLevel;

// Only the library's names are lowered, so `name` must already be lowercase to match.
std::optional<LogLevel> parse_log_level(const std::string& name) {
  for (LogLevel level :
       {LogLevel::Trace, LogLevel::Debug, LogLevel::Info, LogLevel::Warn, LogLevel::Error}) {
    std::string lower(vyr_package::to_string(level));
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (lower == name) return level;
  }
  return std::nullopt;
}

void print_log_events(LogLevel min_level) {
  vyr_package::set_log_sink(
      [](const vyr_package::LogEvent& event) {
        std::ostringstream line;
        // Messages and values quote texts from files: escaped, so that none reaches the terminal
        // as a control sequence.
        line << vyr_package::to_string(event.level) << ' ' << event.target << ": "
             << vyr_package::escape_for_terminal(event.message);
        for (const auto& field : event.fields) {
          line << ' ' << field.name << '=';
          if (const auto* number = std::get_if<std::uint64_t>(&field.value)) {
            line << *number;
          } else {
            const std::string text =
                vyr_package::escape_for_terminal(std::get<std::string_view>(field.value));
            // Empty values, and values holding a space, quote, equals sign, tab or newline, are
            // quoted so that fields stay separable. Inner quotes gain a backslash: a"b prints as
            // "a\"b".
            const bool plain =
                !text.empty() && text.find_first_of(" \"=\t\n") == std::string_view::npos;
            if (plain) {
              line << text;
            } else {
              line << '"';
              for (char c : text) line << (c == '"' ? "\\" : "") << c;
              line << '"';
            }
          }
        }
        line << '\n';
        // The line is built first and written with one insertion.
        std::cerr << line.str();
      },
      min_level);
}

}  // namespace vyr_tool
