#pragma once

// The Cap'n Proto level of the library: the generated message accessors, the reader options and
// the codec of one profile step. Callers that only use records never include this header.

#include <capnp/message.h>

#include "vyr_package/application.capnp.h"
#include "vyr_package/application.hpp"
#include "vyr_package/export.hpp"
#include "vyr_package/profile.capnp.h"

namespace vyr_package {

// The reader options of both message readers: no fixed traversal limit, nesting limit 64. The
// readers additionally bound traversal by the message they read, to the larger of twice its size
// and 64 MiB (the message layer's own default): data that tiles share is read once for each, so a
// package that shares a blob reads, while one whose pointers alias a large object thousands of
// times fails as Capnp ("the package refers to more data than it holds: ...").
VYR_PACKAGE_API capnp::ReaderOptions capnp_reader_options();

// Fills one profile_step struct of a message under construction. A step the readers would refuse
// is refused: a kind or exchange activity kind outside its enumerators (SchemaEnum, as read), a
// list or text beyond the format's 29-bit limits (Invalid); `output` may then be partly filled.
VYR_PACKAGE_API Result<void> write_profile_step(const ProfileStep& step,
                                                profile_capnp::ProfileStep::Builder output);

// Decodes one profile_step struct; malformed pointers, bad UTF-8 and unknown kinds fail, naming
// the field within the step ("kernel", "metadata[1].value").
VYR_PACKAGE_API Result<ProfileStep> read_profile_step(profile_capnp::ProfileStep::Reader step);

}  // namespace vyr_package
