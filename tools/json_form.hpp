#pragma once

// The tool's complete, lossless JSON form of packages and reports: every field, every list in
// order, byte blobs as lower-case hex. Reading it back gives records equal to those written.

#include <nlohmann/json.hpp>

#include <string_view>

#include "vyr_package/vyr_package.hpp"

namespace vyr_tool {

using Json = nlohmann::ordered_json;

Json application_to_json(const vyr_package::Application& app);
Json report_to_json(const vyr_package::ProfileReport& report);
Json step_to_json(const vyr_package::ProfileStep& step);
Json host_pages_to_json(const std::vector<vyr_package::HostPage>& pages);

// Strict: an unknown key, a value of the wrong type or out of range fails with ToolError naming
// the path of the value (for example "tiles[0].segments[1].address"). Absent keys take the
// records' defaults, so that hand-written descriptions can leave out what they do not need.
vyr_package::Application application_from_json(const Json& json);

// Parses JSON text; a syntax error fails with ToolError giving the line and column.
Json parse_json(std::string_view text, const std::string& source);

std::string_view step_kind_name(vyr_package::StepKind kind);

}  // namespace vyr_tool
