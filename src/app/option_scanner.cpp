/*
 * Walks the command-line words once, handing back one option per call to next() and setting
 * operands aside as it passes them. Two positions carry the state between calls: the word reached,
 * and the place inside a group of short options, zero when no group is open. The operand list is
 * complete only after next() has returned the end.
 */
#include "app/option_scanner.hpp"

namespace squash::app {
namespace {

constexpr std::string_view END_OF_OPTIONS = "--";

}  // namespace

OptionScanner::OptionScanner(std::span<const std::string> words, std::string_view short_options,
                             std::span<const KnownOption> long_options)
    : words_(words), short_options_(short_options), long_options_(long_options) {}

ScannedOption OptionScanner::next() {
  if (in_group_ > 0) {
    return next_short();
  }
  while (at_ < words_.size()) {
    const std::string& word = words_[at_];
    if (word == END_OF_OPTIONS) {
      // Everything after "--" is an operand, whatever it looks like.
      operands_.insert(operands_.end(), words_.begin() + static_cast<std::ptrdiff_t>(at_) + 1,
                       words_.end());
      // Moving past the last word makes a further call return the end again without adding the
      // operands twice.
      at_ = words_.size();
      break;
    }
    if (word.starts_with("--")) {
      // Stepping on first leaves at_ at the word that next_long may take as the argument.
      ++at_;
      return next_long(word);
    }
    if (word.size() > 1 && word[0] == '-') {
      in_group_ = 1;
      return next_short();
    }
    operands_.push_back(word);  // "-" alone is an operand, as any other word is
    ++at_;
  }
  return {};
}

ScannedOption OptionScanner::next_short() {
  const std::string& word = words_[at_];
  const char letter = word[in_group_++];
  const bool last_of_group = in_group_ == word.size();
  // Run once a group is used up: a nonzero in_group_ would make next() read on in the following
  // word.
  const auto leave_word = [this] {
    in_group_ = 0;
    ++at_;
  };
  ScannedOption scanned;
  scanned.letter = letter;
  scanned.code = static_cast<unsigned char>(letter);
  scanned.word = word;
  // In short_options_ a ':' only marks an argument, so "-:" must not match it.
  const std::size_t place = letter == ':' ? std::string_view::npos : short_options_.find(letter);
  if (place == std::string_view::npos) {
    // An unknown letter does not end its group: the letters after it are still scanned by later
    // calls.
    if (last_of_group) {
      leave_word();
    }
    scanned.kind = ScannedOption::Kind::unknown;
    return scanned;
  }
  const bool takes_argument = place + 1 < short_options_.size() && short_options_[place + 1] == ':';
  if (!takes_argument) {
    if (last_of_group) {
      leave_word();
    }
    scanned.kind = ScannedOption::Kind::option;
    return scanned;
  }
  // The rest of the word is its argument, or else the next word, whatever it is.
  if (!last_of_group) {
    scanned.argument = word.substr(in_group_);
    leave_word();
  } else if (at_ + 1 < words_.size()) {
    scanned.argument = words_[at_ + 1];
    leave_word();
    ++at_;
  } else {
    leave_word();
    scanned.kind = ScannedOption::Kind::missing_argument;
    return scanned;
  }
  scanned.kind = ScannedOption::Kind::option;
  return scanned;
}

ScannedOption OptionScanner::next_long(const std::string& word) {
  const std::size_t equals = word.find('=');
  // For "--output=FILE" equals is 8, so the name is the 6 characters from place 2, "output".
  const std::string_view name = std::string_view(word).substr(
      2, equals == std::string::npos ? std::string::npos : equals - 2);
  ScannedOption scanned;
  scanned.word = word;
  // The option named exactly, or else the one option whose name starts so.
  const KnownOption* found = nullptr;
  bool ambiguous = false;
  for (const KnownOption& known : long_options_) {
    if (known.name == name) {
      found = &known;
      // An exact name wins even when earlier entries had already made it ambiguous as a prefix.
      ambiguous = false;
      break;
    }
    if (known.name.starts_with(name)) {
      ambiguous = found != nullptr;
      found = found == nullptr ? &known : found;
    }
  }
  if (found == nullptr || ambiguous) {
    scanned.kind = ScannedOption::Kind::unknown;
    return scanned;
  }
  scanned.code = found->code;
  if (equals != std::string::npos) {
    if (!found->takes_argument) {
      scanned.kind = ScannedOption::Kind::argument_refused;
      return scanned;
    }
    // "--output=" gives an empty argument, not a missing one.
    scanned.argument = word.substr(equals + 1);
  } else if (found->takes_argument) {
    if (at_ >= words_.size()) {
      scanned.kind = ScannedOption::Kind::missing_argument;
      return scanned;
    }
    scanned.argument = words_[at_++];
  }
  scanned.kind = ScannedOption::Kind::option;
  return scanned;
}

}  // namespace squash::app
