#pragma once
// A display for tests: the cells of a screen as rows of text, following what the screen
// model tells it, starting from whatever the test puts on it.

#include <string>
#include <string_view>
#include <vector>

#include "output/screen.hpp"
#include "testkit/cell_width_model.hpp"

namespace squash::testkit {

using output::ScreenObserver;
using output::ScreenPosition;
using output::ScreenSize;

inline constexpr char32_t LAST_ASCII = 0x7f;

class ScreenGrid final : public ScreenObserver {
 public:
  // A screen of `size` showing `rows` from the top (shorter rows padded with blanks), a
  // byte a cell.
  explicit ScreenGrid(ScreenSize size, const std::vector<std::string>& rows = {})
      : size_(size), rows_(static_cast<std::size_t>(size.rows), blank_row()) {
    for (std::size_t i = 0; i < rows.size() && i < rows_.size(); ++i) {
      for (std::size_t j = 0; j < rows[i].size() && j < rows_[i].size(); ++j) {
        rows_[i][j] = std::string(1, rows[i][j]);
      }
    }
  }

  // A wide character's second cell holds nothing of its own.
  void cell_written(ScreenPosition at, std::string_view glyph, int cells) override {
    std::vector<std::string>& row = rows_.at(static_cast<std::size_t>(at.row - 1));
    const auto column = static_cast<std::size_t>(at.column - 1);
    row.at(column) = std::string(glyph);
    for (std::size_t more = 1; more < static_cast<std::size_t>(cells); ++more) {
      row.at(column + more).clear();
    }
  }
  int cells_of(char32_t character) const override {
    return ascii_only && character > LAST_ASCII ? -1 : model_cells_of(character);
  }
  void scrolled_up() override {
    rows_.erase(rows_.begin());
    rows_.push_back(blank_row());
    ++scrolls;
  }

  // Every row as its text, with its trailing blanks cut off.
  std::vector<std::string> rows() const {
    std::vector<std::string> cut;
    for (const std::vector<std::string>& row : rows_) {
      std::string text;
      for (const std::string& cell : row) {
        text += cell;
      }
      cut.push_back(text.substr(0, text.find_last_not_of(' ') + 1));
    }
    return cut;
  }

  int scrolls = 0;
  // A terminal whose character set is ASCII (the C locale): it can show no other character.
  bool ascii_only = false;

 private:
  std::vector<std::string> blank_row() const {
    return std::vector<std::string>(static_cast<std::size_t>(size_.columns), " ");
  }

  ScreenSize size_;
  std::vector<std::vector<std::string>> rows_;
};

}  // namespace squash::testkit
