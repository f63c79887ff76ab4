#pragma once
// A display for tests: the cells of a screen as rows of text, following what the screen
// model tells it, starting from whatever the test puts on it.

#include <string>
#include <vector>

#include "output/screen.hpp"

namespace squash::testkit {

using output::ScreenObserver;
using output::ScreenPosition;
using output::ScreenSize;

class ScreenGrid final : public ScreenObserver {
 public:
  // A screen of `size` showing `rows` from the top (shorter rows padded with blanks).
  explicit ScreenGrid(ScreenSize size, const std::vector<std::string>& rows = {})
      : size_(size), rows_(static_cast<std::size_t>(size.rows), blank_row()) {
    for (std::size_t i = 0; i < rows.size() && i < rows_.size(); ++i) {
      rows_[i].replace(0, rows[i].size(), rows[i]);
    }
  }

  void cell_written(ScreenPosition at, char byte) override {
    rows_.at(static_cast<std::size_t>(at.row - 1)).at(static_cast<std::size_t>(at.column - 1)) =
        byte;
  }
  void scrolled_up() override {
    rows_.erase(rows_.begin());
    rows_.push_back(blank_row());
    ++scrolls;
  }

  // Every row, with its trailing blanks cut off.
  std::vector<std::string> rows() const {
    std::vector<std::string> cut;
    for (const std::string& row : rows_) {
      cut.push_back(row.substr(0, row.find_last_not_of(' ') + 1));
    }
    return cut;
  }

  int scrolls = 0;

 private:
  std::string blank_row() const {
    return std::string(static_cast<std::size_t>(size_.columns), ' ');
  }

  ScreenSize size_;
  std::vector<std::string> rows_;
};

}  // namespace squash::testkit
