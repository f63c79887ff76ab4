#include "output/squash_target.hpp"

namespace squash::output {
namespace {

// The destination's name in messages, one alternative at a time.
struct NameOf {
  std::string_view operator()(const SquashInDirectory&) const { return SQUASH_FILE_NAME; }
  std::string_view operator()(const SquashAtPath& file) const { return file.path; }
  std::string_view operator()(const SquashHandedOver& file) const { return file.name; }
};

}  // namespace

std::string_view destination_name(const SquashDestination& destination) {
  return std::visit(NameOf{}, destination);
}

bool writes_into_directory(const SquashDestination& destination) {
  return std::holds_alternative<SquashInDirectory>(destination);
}

}  // namespace squash::output
