#pragma once
// The Windows console as the run's terminal: the size and the cursor from the console
// itself, every draw done with the console's cell calls.

#include <memory>

#include "platform/terminal.hpp"
#include "platform/windows_unique_handle.hpp"

namespace squash::platform {

// Takes the painter's bytes, the few sequences that it sends, and does each with the
// console's own calls: ESC [ row ; column H moves the cursor, ESC D goes one row down and
// on the bottom row scrolls by the console's own line feed, ESC [ ? 25 l and
// ESC [ ? 25 h hide and show the cursor (SetConsoleCursorInfo), ESC [ m keeps the colours
// found at the start, and every other byte is written into its cell
// (WriteConsoleOutputCharacter). Windows has no job control: the process never stops,
// so nothing is handed back before the end and the hand-off bytes are not needed.
class WindowsConsole final : public Terminal {
 public:
  // The console standard error writes to; nothing when standard error is no console.
  static std::unique_ptr<WindowsConsole> open_standard_error();

  // Puts back the modes found if they are still changed.
  ~WindowsConsole() override;

  TerminalSize size() const override;
  void watch_signals(bool (*break_pending)()) override;
  void unwatch_signals() override;
  void set_run_modes() override;
  std::optional<TerminalCursor> ask_cursor() override;
  void restore_modes() override;
  [[nodiscard]] Sent send(std::string_view bytes, Wait wait) override;
  void discard_input() override;
  Reclaim reclaim() override;
  void set_hand_off(std::string_view hand_back, std::string_view take_over,
                    std::string_view show) override;

 private:
  WindowsConsole(HANDLE output, UniqueHandle input, WORD colours, TerminalSize size);

  // Does one sequence, `body` being what follows ESC.
  void obey(std::string_view body);
  // Writes the printable run `cells` from the cursor on, on its row.
  void write_cells(std::string_view cells);
  void row_down();
  void show(bool visible);
  // The window's top left cell in the screen buffer, now.
  COORD window_origin() const;

  HANDLE output_;       // standard error's handle, owned by the process
  UniqueHandle input_;  // the console's keys, CONIN$
  WORD colours_;        // the colours found at the start, for every cell written
  TerminalSize known_;  // the window's size at the last draw
  int row_ = 1;         // the cursor, in the window, from 1
  int column_ = 1;
  std::optional<DWORD> input_mode_;   // the keys' mode found, while changed
  std::optional<DWORD> output_mode_;  // the output's mode found, while changed
};

}  // namespace squash::platform
