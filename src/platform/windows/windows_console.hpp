#pragma once
// The Windows console as the run's terminal: the size and the cursor from the console
// itself, every draw done with the console's cell calls.

#include <memory>

#include "platform/terminal.hpp"
#include "platform/windows/windows_unique_handle.hpp"

namespace squash::platform {

// Does each drawing operation with the console's own calls, at once: a move sets the
// cursor the next text starts at, a text is written into its cells in the colours found
// at the start (WriteConsoleOutputCharacter), and the cursor is hidden and shown with
// SetConsoleCursorInfo. The run's screen is a window's size of rows at a fixed place in
// the console's buffer, placed where the window stood when the cursor was asked for:
// drawing goes there whatever part of the buffer the user looks at meanwhile (scrolled
// back with the mouse). A line down on its bottom row is the console's line feed from
// there: it moves the screen a row down the buffer, or, at the buffer's end, the
// buffer's rows up by one. Windows has no job control: the process never stops, so nothing is
// handed back before the end and the hand-back is not needed.
class WindowsConsole final : public Terminal {
 public:
  // The console standard error writes to; nothing when standard error is no console.
  static std::unique_ptr<WindowsConsole> open_standard_error();

  // Puts back the modes found if they are still changed.
  ~WindowsConsole() override;

  TerminalSize size() const override;
  void set_run_modes() override;
  std::optional<TerminalCursor> ask_cursor() override;
  void restore_modes() override;
  void take_over_screen() override;
  void move_to(TerminalCursor at) override;
  void put_text(std::string_view glyphs) override;
  // GetStringTypeW's classes: a control none, a mark none, a full-width or ideographic
  // character two.
  int cells_of(char32_t character) const override;
  void line_down() override;
  void show_cursor() override;
  [[nodiscard]] Sent flush(Wait wait) override;
  void discard_input() override;
  Reclaim reclaim() override;

 private:
  WindowsConsole(HANDLE output, UniqueHandle input, WORD colours, TerminalSize size);

  void show(bool visible);
  // Places the run's screen for the console as it stands: on the window when the
  // cursor is in it, else on the window's rows that end at the cursor's row; the
  // screen's cursor is the console's.
  void place(const CONSOLE_SCREEN_BUFFER_INFO& info);
  // The buffer's cell of the screen's row `row` and column `column` (from 1).
  COORD cell(int row, int column) const;

  HANDLE output_;       // standard error's handle, owned by the process
  UniqueHandle input_;  // the console's keys, CONIN$
  WORD colours_;        // the colours found at the start, for every cell written
  TerminalSize known_;  // the window's size at the last draw
  int row_ = 1;         // the cursor, on the run's screen, from 1
  int column_ = 1;
  bool moved_since_flush_ = false;    // the cursor above is not yet the console's
  int top_ = 0;                       // the buffer's row of the screen's first row, from 0
  int left_ = 0;                      // the buffer's column of the screen's first column, from 0
  std::optional<DWORD> input_mode_;   // the keys' mode found, while changed
  std::optional<DWORD> output_mode_;  // the output's mode found, while changed
};

}  // namespace squash::platform
