#pragma once

// The `--range START:END` of `map`: which addresses of tile memory the picture spans.

#include <CLI/CLI.hpp>

#include <optional>
#include <string>
#include <string_view>

#include "svg_scale.hpp"

namespace vyr_tool {

// The tile memory window, the widest range a map can span.
AddressRange tile_memory_window();

// "START:END", each address in hexadecimal with 0x or in decimal, START below END, both within
// the tile memory window. Anything else is a CLI::ValidationError naming `option` and saying what
// is wrong.
AddressRange parse_address_range(std::string_view text, const std::string& option);

CLI::Option* add_range_option(CLI::App& command, const std::string& name,
                              std::optional<AddressRange>& value, const std::string& description);

}  // namespace vyr_tool
