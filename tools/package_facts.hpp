#pragma once

// Small facts about packages that several subcommands print.

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "vyr_package/application.hpp"

namespace vyr_tool {

// "0x" and lower-case hexadecimal, as addresses are shown.
std::string hex(std::uint64_t value);

// "[1, 10]", as shapes and other number lists are shown.
std::string list_text(std::span<const std::uint32_t> values);

// Where the first tile numbered `physical_tile` is loaded: its lowest segment address, which the
// image itself does not carry. None for a missing tile or one without segments.
std::optional<std::uint32_t> load_base(const vyr_package::Application& app,
                                       std::uint32_t physical_tile);

}  // namespace vyr_tool
