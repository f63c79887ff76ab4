/*
 * Checks how environment entries become switch values, by handing made-up environments to the
 * reader instead of changing the process's own.
 */
#include "frame/environment_switches.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace squash::frame {
namespace {

// `entries` is taken by value because the environment needs writable char pointers; they point
// into its strings, which live until the reader has returned.
EnvironmentSwitches read(std::vector<std::string> entries) {
  std::vector<char*> environment;
  for (std::string& entry : entries) {
    environment.push_back(entry.data());
  }
  // The reader has no count to go by and stops at this null pointer.
  environment.push_back(nullptr);
  return read_environment_switches(environment.data());
}

TEST(EnvironmentSwitchesTest, TheFirstCharacterOfTheValueDecides) {
  struct Case {
    std::string entry;
    Switch expected;
  };
  // "87= Y" is absent because its first character is a blank, and "87=1" because a digit is
  // neither yes nor no.
  const Case cases[] = {
      {"87=Y", Switch::yes},    {"87=yes", Switch::yes},  {"87=True", Switch::yes},
      {"87=t", Switch::yes},    {"87=N", Switch::no},     {"87=no", Switch::no},
      {"87=No", Switch::no},    {"87=false", Switch::no}, {"87=1", Switch::absent},
      {"87=", Switch::absent},  {"87", Switch::absent},   {"87= Y", Switch::absent},
      {"87=?", Switch::absent},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.entry);
    EXPECT_EQ(read({"PATH=/bin", c.entry}).coprocessor, c.expected);
  }
}

TEST(EnvironmentSwitchesTest, NamesMatchExactlyAndEachSwitchIsItsOwn) {
  // Neighbouring switches get opposite values, so one stored in the next one's field would show.
  EnvironmentSwitches all_set;
  all_set.coprocessor = Switch::no;
  all_set.snow_check = Switch::yes;
  all_set.hercules = Switch::no;
  all_set.vga = Switch::yes;
  all_set.enhanced_keyboard = Switch::no;
  EXPECT_EQ(read({"87=n", "CGASNOWCHK=y", "HERC=F", "VGA=T", "101KEY=N"}), all_set);
  EXPECT_EQ(read({"vga=Y", "Herc=Y", "VGA2=Y", "X87=Y", "101KEYS=Y"}), EnvironmentSwitches{})
      << "lower case and longer or shorter names are other variables";
  EXPECT_EQ(read({"VGA=Y", "VGA=N"}).vga, Switch::yes) << "the first of two entries counts";
  EXPECT_EQ(read({}), EnvironmentSwitches{});
}

}  // namespace
}  // namespace squash::frame
