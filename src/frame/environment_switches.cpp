#include "frame/environment_switches.hpp"

#include <cstring>

namespace squash::frame {
namespace {

// None of the switches has work to do on this host, and none of them changes SQUASH or
// the progress lines: "87" chose a numeric coprocessor, but the run's arithmetic is exact
// integer work; "CGASNOWCHK" waited for a display's retrace, which a terminal has not;
// "HERC" and "VGA" skipped the probing of a display adapter, which the terminal makes
// unnecessary; "101KEY" chose the keyboard services that throw away typed-ahead keys
// after a break, where the terminal's input queue is flushed whatever the keyboard.
// They are read and kept all the same, so that the start-up sees what the user set.
struct SwitchName {
  std::string_view name;
  Switch EnvironmentSwitches::*value;
};

constexpr SwitchName SWITCH_NAMES[] = {
    {"87", &EnvironmentSwitches::coprocessor},
    {"CGASNOWCHK", &EnvironmentSwitches::snow_check},
    {"HERC", &EnvironmentSwitches::hercules},
    {"VGA", &EnvironmentSwitches::vga},
    {"101KEY", &EnvironmentSwitches::enhanced_keyboard},
};

}  // namespace

Switch switch_value(std::string_view value) {
  if (value.empty()) {
    return Switch::absent;
  }
  switch (value.front()) {
    case 'T':
    case 't':
    case 'Y':
    case 'y':
      return Switch::yes;
    case 'F':
    case 'f':
    case 'N':
    case 'n':
      return Switch::no;
    default:
      return Switch::absent;
  }
}

EnvironmentSwitches read_environment_switches(char* const* environment) {
  EnvironmentSwitches switches;
  bool seen[std::size(SWITCH_NAMES)] = {};
  for (char* const* entry = environment; entry != nullptr && *entry != nullptr; ++entry) {
    const std::string_view text(*entry);
    const std::size_t equals = text.find('=');
    const std::string_view name = text.substr(0, equals);
    for (std::size_t i = 0; i < std::size(SWITCH_NAMES); ++i) {
      if (name != SWITCH_NAMES[i].name || seen[i]) {
        continue;
      }
      seen[i] = true;
      if (equals != std::string_view::npos) {
        switches.*SWITCH_NAMES[i].value = switch_value(text.substr(equals + 1));
      }
    }
  }
  return switches;
}

}  // namespace squash::frame
