#pragma once
// The environment switches, read once at start-up.

#include <string_view>

namespace squash::frame {

enum class Switch : unsigned char { absent, yes, no };

struct EnvironmentSwitches {
  Switch coprocessor = Switch::absent;        // "87"
  Switch snow_check = Switch::absent;         // "CGASNOWCHK"
  Switch hercules = Switch::absent;           // "HERC"
  Switch vga = Switch::absent;                // "VGA"
  Switch enhanced_keyboard = Switch::absent;  // "101KEY"
  bool operator==(const EnvironmentSwitches&) const = default;
};

// A switch's value judged by its first character: T or Y (either case) yes, F or N no,
// anything else, or nothing, absent.
Switch switch_value(std::string_view value);

// The switches found in `environment` ("NAME=value" entries ending in a null pointer).
// Names match exactly, upper case; an entry without "=" leaves its switch absent; of two
// entries of one name the first counts.
EnvironmentSwitches read_environment_switches(char* const* environment);

}  // namespace squash::frame
