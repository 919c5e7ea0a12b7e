#pragma once

#include "vyr_package/wire.hpp"

namespace vyr_package::detail {

// write_profile_step for code inside `guarded`: a list or text beyond the format's limits throws
// Failure.
void encode_profile_step(const ProfileStep& step, profile_capnp::ProfileStep::Builder output);

// read_profile_step for code already inside `guarded`, decoding into `out` (a default step) in
// place: failures are thrown, not returned.
void decode_profile_step(profile_capnp::ProfileStep::Reader step, ProfileStep& out);

// Enums can hold values outside their enumerators, and a message storing one could not be read
// back; writers refuse such a step, naming its tile, step and value.
Result<void> check_step_kinds(std::uint32_t physical_tile, const ProfileStep& step);

}  // namespace vyr_package::detail
