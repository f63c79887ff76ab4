// The names --from takes: any bytes as a name are looked up as a plain scan of the kept
// list finds them, without regard to case; a name with anything but letters, digits and
// "-_.:" is unknown; the same name in another case gives the same decoding.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/charset.hpp"
#include "platform/charset_tables.hpp"

namespace {

using squash::platform::CharsetVerdict;

[[noreturn]] void fail() {
  __builtin_trap();
}

char capital(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}
char small(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// The verdict a scan of every kept name, one by one, gives `name`.
CharsetVerdict scanned_verdict(std::string_view name) {
  for (const char c : name) {
    const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                       c == '-' || c == '_' || c == '.' || c == ':';
    if (!plain) {
      return CharsetVerdict::unknown;
    }
  }
  for (const squash::platform::CharsetName& known : squash::platform::CHARSET_NAMES) {
    if (known.name.size() != name.size()) {
      continue;
    }
    bool same = true;
    for (std::size_t i = 0; i < name.size() && same; ++i) {
      same = capital(name[i]) == known.name[i];
    }
    if (same) {
      return known.verdict;
    }
  }
  return CharsetVerdict::unknown;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string name(reinterpret_cast<const char*>(data), size);
  const squash::platform::CharsetDecoding decoding = squash::platform::decode_charset(name);
  if (decoding.verdict != scanned_verdict(name)) {
    fail();
  }
  std::string other_case = name;
  for (char& c : other_case) {
    c = c >= 'a' && c <= 'z' ? capital(c) : small(c);
  }
  const squash::platform::CharsetDecoding again = squash::platform::decode_charset(other_case);
  if (again.verdict != decoding.verdict || (decoding.verdict == CharsetVerdict::single_byte &&
                                            again.characters != decoding.characters)) {
    fail();
  }
  return 0;
}
