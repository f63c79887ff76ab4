#include "output/terminal_painter.hpp"

#include <algorithm>
#include <string>

namespace squash::output {
namespace {

// Room for the glyphs of a row of the widest terminal there is, taken once.
constexpr std::size_t GLYPH_BYTES = 1024;

platform::TerminalCursor cell_of(ScreenPosition at) {
  return {at.row, at.column};
}

}  // namespace

ScreenSize screen_size_of(platform::TerminalSize size) {
  return {size.rows > 0 ? size.rows : STANDARD_SCREEN.rows,
          size.columns > 0 ? size.columns : STANDARD_SCREEN.columns};
}

TerminalPainter::TerminalPainter(platform::Terminal& terminal, ScreenSize size,
                                 core::BreakRequest& breaks)
    : terminal_(terminal),
      job_control_(platform::job_control_of(terminal)),
      size_(size),
      breaks_(breaks) {
  glyphs_.reserve(GLYPH_BYTES);
}

void TerminalPainter::set_hand_back(const platform::HandBack& hand_back) {
  if (job_control_ != nullptr) {
    job_control_->set_hand_back(hand_back);
  }
}

void TerminalPainter::begin() {
  set_hand_back(platform::HandBack{});
  terminal_.take_over_screen();
  flush_terminal();
}

void TerminalPainter::make_room_at_bottom() {
  scrolled_up();
  flush_terminal();
}

void TerminalPainter::hand_back(ScreenPosition cursor, bool wrap_pending, platform::Wait wait) {
  // Handed back at a stop and taken again since the last draw: the cursor stands below
  // whatever the shell printed meanwhile, not where the console left it.
  if (terminal_.reclaim().moved) {
    show_cursor(wait);
    return;
  }
  const platform::HandBack back = hand_back_for(cursor, wrap_pending);
  if (back.at) {
    terminal_.move_to(*back.at);
  }
  if (back.row_down) {
    terminal_.line_down();
  }
  terminal_.show_cursor();
  (void)flush_terminal(wait);  // the run is over: a break only cuts the wait short
}

void TerminalPainter::show_cursor(platform::Wait wait) {
  terminal_.show_cursor();
  (void)flush_terminal(wait);
}

platform::HandBack TerminalPainter::hand_back_for(ScreenPosition cursor, bool wrap_pending) const {
  if (wrap_pending || (cursor.column != 1 && cursor.row == size_.rows)) {
    return {platform::TerminalCursor{size_.rows, 1}, true};
  }
  if (cursor.column != 1) {
    return {platform::TerminalCursor{cursor.row + 1, 1}, false};
  }
  return {cell_of(cursor), false};
}

std::optional<ScreenMove> TerminalPainter::before_drawing() {
  const platform::Reclaim reclaimed = terminal_.reclaim();
  // Handed back at a stop with a break waiting: the run ends before anything is drawn on
  // a terminal that is the shell's again. Other breaks wait for the next text's break
  // point, as ever.
  if (reclaimed.moved && breaks_.pending()) {
    core::break_point(breaks_);
  }
  if (!reclaimed.moved) {
    return std::nullopt;
  }
  cursor_.reset();
  size_ = screen_size_of(reclaimed.size);
  if (!reclaimed.cursor) {
    make_room_at_bottom();
    return ScreenMove{size_, {size_.rows, 1}};
  }
  return ScreenMove{size_,
                    {std::clamp(reclaimed.cursor->row, 1, size_.rows),
                     std::clamp(reclaimed.cursor->column, 1, size_.columns)}};
}

void TerminalPainter::put_glyphs() {
  if (!glyphs_.empty()) {
    terminal_.put_text(glyphs_);
    glyphs_.clear();
  }
}

void TerminalPainter::move_to(ScreenPosition at) {
  if (cursor_ == at) {
    return;
  }
  put_glyphs();
  terminal_.move_to(cell_of(at));
  cursor_ = at;
}

void TerminalPainter::cell_written(ScreenPosition at, std::string_view glyph, int cells) {
  move_to(at);
  if (glyphs_.size() + glyph.size() > GLYPH_BYTES) {
    put_glyphs();  // a row wider than the room taken: handed over in pieces
  }
  glyphs_ += glyph;
  // After the last column the terminal's own wrap rules leave its cursor in doubt.
  if (at.column + cells <= size_.columns) {
    cursor_ = ScreenPosition{at.row, at.column + cells};
  } else {
    put_glyphs();
    cursor_.reset();
  }
}

int TerminalPainter::cells_of(char32_t character) const {
  return terminal_.cells_of(character);
}

void TerminalPainter::scrolled_up() {
  move_to({size_.rows, 1});
  put_glyphs();
  terminal_.line_down();
}

void TerminalPainter::follow_cursor(ScreenPosition cursor, bool wrap_pending) {
  // The terminal's cursor follows the console's, so that a terminal asked where its
  // cursor stands (after a resize) answers with the console's place, moved as the
  // terminal moved its rows. A pending wrap leaves it behind the last column.
  if (!wrap_pending) {
    move_to(cursor);
  }
  put_glyphs();
}

void TerminalPainter::flush(ScreenPosition cursor, bool wrap_pending) {
  follow_cursor(cursor, wrap_pending);
  flush_terminal();
  set_hand_back(hand_back_for(cursor, wrap_pending));
}

void TerminalPainter::hold(ScreenPosition cursor, bool wrap_pending) {
  follow_cursor(cursor, wrap_pending);
  // A stop before the next flush does what was gathered first: the hand-back is where
  // that leaves the console.
  set_hand_back(hand_back_for(cursor, wrap_pending));
}

bool TerminalPainter::may_hold_lines() const {
  // A host without job control (the Windows console) has no background to draw in.
  return job_control_ == nullptr || job_control_->in_foreground();
}

void TerminalPainter::send_held(ScreenPosition cursor, bool wrap_pending) {
  follow_cursor(cursor, wrap_pending);
  static_cast<void>(flush_terminal(platform::Wait::for_room));
  set_hand_back(hand_back_for(cursor, wrap_pending));
}

void TerminalPainter::show_held(ScreenPosition cursor, bool wrap_pending) {
  follow_cursor(cursor, wrap_pending);
  static_cast<void>(flush_terminal(platform::Wait::never));
}

void TerminalPainter::flush_terminal() {
  if (flush_terminal(platform::Wait::for_room) == platform::Sent::gave_up) {
    core::break_point(breaks_);
  }
}

platform::Sent TerminalPainter::flush_terminal(platform::Wait wait) {
  put_glyphs();
  const platform::Sent sent = terminal_.flush(wait);
  if (sent != platform::Sent::whole) {
    cursor_.reset();  // what the terminal shows is no longer what was painted
  }
  return sent;
}

}  // namespace squash::output
