#pragma once

// What a caller using Cap'n Proto directly would pay: the package message built straight from the
// records with the generated builders and no checks, and every field of a message read with the
// generated readers without building records.

#include <capnp/message.h>

#include <cstdint>

#include "vyr_package/wire.hpp"

namespace vyr_bench {

void build_unchecked(const vyr_package::Application& app, capnp::MessageBuilder& message);

// A checksum of every field, so that no read can be optimised away.
std::uint64_t traverse(vyr_package::application_capnp::Application::Reader root);

}  // namespace vyr_bench
