#include "platform/windows/windows_console.hpp"

#include <algorithm>
#include <optional>
#include <string>

#include "platform/windows/windows_api.hpp"

namespace squash::platform {
namespace {

// A character outside Unicode's first plane is two UTF-16 units: a high surrogate and a
// low one, ten bits of the code each.
constexpr wchar_t FIRST_HIGH_SURROGATE = 0xd800;
constexpr wchar_t FIRST_LOW_SURROGATE = 0xdc00;
constexpr char32_t FIRST_OUTSIDE_THE_FIRST_PLANE = 0x10000;
constexpr int SURROGATE_BITS = 10;

// The cursor's height in percent of a cell when shown; the console keeps its own when
// asked for nothing else.
constexpr DWORD CURSOR_HEIGHT = 25;

std::optional<CONSOLE_SCREEN_BUFFER_INFO> buffer_info(HANDLE output) {
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (::GetConsoleScreenBufferInfo(output, &info) == 0) {
    return std::nullopt;
  }
  return info;
}

TerminalSize window_size(const CONSOLE_SCREEN_BUFFER_INFO& info) {
  return {info.srWindow.Bottom - info.srWindow.Top + 1,
          info.srWindow.Right - info.srWindow.Left + 1};
}

SHORT as_short(int value) {
  return static_cast<SHORT>(std::clamp<int>(value, 0, SHRT_MAX));
}

}  // namespace

std::unique_ptr<WindowsConsole> WindowsConsole::open_standard_error() {
  const HANDLE output = ::GetStdHandle(STD_ERROR_HANDLE);
  DWORD mode = 0;
  if (output == nullptr || output == INVALID_HANDLE_VALUE || ::GetConsoleMode(output, &mode) == 0) {
    return nullptr;
  }
  const std::optional<CONSOLE_SCREEN_BUFFER_INFO> info = buffer_info(output);
  if (!info) {
    return nullptr;
  }
  UniqueHandle input(::CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE,
                                   FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0,
                                   nullptr));
  return std::unique_ptr<WindowsConsole>(
      new WindowsConsole(output, std::move(input), info->wAttributes, window_size(*info)));
}

WindowsConsole::WindowsConsole(HANDLE output, UniqueHandle input, WORD colours, TerminalSize size)
    : output_(output), input_(std::move(input)), colours_(colours), known_(size) {
  // Until something is drawn, the cursor is where the console has it: a flush leaves it
  // there, below the shell's prompt.
  if (const std::optional<CONSOLE_SCREEN_BUFFER_INFO> info = buffer_info(output_)) {
    place(*info);
  }
}

void WindowsConsole::place(const CONSOLE_SCREEN_BUFFER_INFO& info) {
  const TerminalSize window = window_size(info);
  const COORD at = info.dwCursorPosition;
  const bool in_window = at.Y >= info.srWindow.Top && at.Y <= info.srWindow.Bottom;
  top_ = in_window ? info.srWindow.Top : std::max(at.Y - window.rows + 1, 0);
  left_ = info.srWindow.Left;
  row_ = std::clamp(at.Y - top_ + 1, 1, std::max(window.rows, 1));
  column_ = std::clamp(at.X - left_ + 1, 1, std::max(window.columns, 1));
}

COORD WindowsConsole::cell(int row, int column) const {
  return COORD{as_short(left_ + column - 1), as_short(top_ + row - 1)};
}

WindowsConsole::~WindowsConsole() {
  restore_modes();
}

TerminalSize WindowsConsole::size() const {
  const std::optional<CONSOLE_SCREEN_BUFFER_INFO> info = buffer_info(output_);
  return info ? window_size(*info) : TerminalSize{};
}

void WindowsConsole::set_run_modes() {
  // The line feed that scrolls at the bottom row is the console's own.
  DWORD mode = 0;
  if (::GetConsoleMode(output_, &mode) != 0 &&
      ::SetConsoleMode(output_, mode | ENABLE_PROCESSED_OUTPUT) != 0) {
    output_mode_ = mode;
  }
  // Keys typed meanwhile are not echoed and stay queued; Ctrl+C stays a break.
  if (input_ && ::GetConsoleMode(input_.get(), &mode) != 0 &&
      ::SetConsoleMode(input_.get(), mode & ~static_cast<DWORD>(ENABLE_ECHO_INPUT)) != 0) {
    input_mode_ = mode;
  }
}

std::optional<TerminalCursor> WindowsConsole::ask_cursor() {
  // The console knows where its cursor stands: no question, no wait. What was drawn since
  // the last flush puts it behind the drawing first.
  if (moved_since_flush_) {
    static_cast<void>(flush(Wait::never));
  }
  const std::optional<CONSOLE_SCREEN_BUFFER_INFO> info = buffer_info(output_);
  if (!info) {
    return std::nullopt;
  }
  place(*info);
  return TerminalCursor{row_, column_};
}

void WindowsConsole::restore_modes() {
  if (input_mode_) {
    ::SetConsoleMode(input_.get(), *input_mode_);
    input_mode_.reset();
  }
  if (output_mode_) {
    ::SetConsoleMode(output_, *output_mode_);
    output_mode_.reset();
  }
}

void WindowsConsole::take_over_screen() {
  // The cells are written in the colours found at the start already.
  show(false);
}

void WindowsConsole::move_to(TerminalCursor at) {
  const TerminalSize now = size();
  row_ = std::clamp(at.row, 1, std::max(now.rows, 1));
  column_ = std::clamp(at.column, 1, std::max(now.columns, 1));
  moved_since_flush_ = true;
}

int WindowsConsole::cells_of(char32_t character) const {
  constexpr char32_t LAST_OF_THE_FIRST_PLANE = 0xffff;
  constexpr char32_t FIRST_WIDE_PLANE = 0x20000;
  constexpr char32_t LAST_WIDE_PLANE = 0x3fffd;
  constexpr char32_t FIRST_HANGUL = 0xac00;
  constexpr char32_t LAST_HANGUL = 0xd7a3;
  if (character > LAST_OF_THE_FIRST_PLANE) {
    return character >= FIRST_WIDE_PLANE && character <= LAST_WIDE_PLANE ? 2 : 1;
  }
  const auto unit = static_cast<wchar_t>(character);
  WORD kind = 0;
  WORD shape = 0;
  if (::GetStringTypeW(CT_CTYPE1, &unit, 1, &kind) == 0 ||
      ::GetStringTypeW(CT_CTYPE3, &unit, 1, &shape) == 0 || (kind & C1_CNTRL) != 0) {
    return -1;
  }
  if ((shape & C3_NONSPACING) != 0) {
    return 0;
  }
  const bool hangul = character >= FIRST_HANGUL && character <= LAST_HANGUL;
  const bool wide = (shape & (C3_FULLWIDTH | C3_IDEOGRAPH)) != 0 ||
                    ((shape & (C3_HIRAGANA | C3_KATAKANA)) != 0 && (shape & C3_HALFWIDTH) == 0);
  return wide || hangul ? 2 : 1;
}

void WindowsConsole::put_text(std::string_view glyphs) {
  const std::optional<CONSOLE_SCREEN_BUFFER_INFO> info = buffer_info(output_);
  const std::optional<std::wstring> wide = wide_name(glyphs);
  if (!info || !wide) {
    return;
  }
  const TerminalSize window = window_size(*info);
  // What would pass the last column stays out: the painter moves before every row.
  const int room = std::max(window.columns - column_ + 1, 0);
  int cells = 0;
  std::size_t units = 0;
  while (units < wide->size()) {
    const wchar_t unit = (*wide)[units];
    const bool pair =
        unit >= FIRST_HIGH_SURROGATE && unit < FIRST_LOW_SURROGATE && units + 1 < wide->size();
    const char32_t character =
        pair ? FIRST_OUTSIDE_THE_FIRST_PLANE +
                   ((static_cast<char32_t>(unit) - FIRST_HIGH_SURROGATE) << SURROGATE_BITS) +
                   (static_cast<char32_t>((*wide)[units + 1]) - FIRST_LOW_SURROGATE)
             : static_cast<char32_t>(unit);
    const int taken = std::max(cells_of(character), 0);
    if (cells + taken > room) {
      break;
    }
    cells += taken;
    units += pair ? 2 : 1;
  }
  const COORD at = cell(row_, column_);
  DWORD done = 0;
  ::WriteConsoleOutputCharacterW(output_, wide->data(), static_cast<DWORD>(units), at, &done);
  ::FillConsoleOutputAttribute(output_, colours_, static_cast<DWORD>(cells), at, &done);
  column_ = std::min(column_ + cells, std::max(window.columns, 1));
  moved_since_flush_ = true;
}

void WindowsConsole::line_down() {
  const std::optional<CONSOLE_SCREEN_BUFFER_INFO> info = buffer_info(output_);
  if (!info) {
    return;
  }
  const int rows = window_size(*info).rows;
  moved_since_flush_ = true;
  if (row_ < rows) {
    ++row_;
    return;
  }
  // On the bottom row the screen's rows move up by one and a blank row comes in, as on
  // a terminal, by the console's own line feed from the screen's bottom row in the
  // buffer: where the buffer has a row more, the screen moves a row down it; at its end
  // the buffer's rows move up, the first one lost, and a console on a terminal (wine's)
  // sends the terminal a line feed, so that the row goes to the terminal's history.
  const SHORT width = info->dwSize.X;
  const bool room_below = top_ + rows < info->dwSize.Y;
  ::SetConsoleCursorPosition(output_, cell(rows, 1));
  DWORD done = 0;
  ::WriteConsoleW(output_, L"\n", 1, &done, nullptr);
  if (room_below) {
    ++top_;
  }
  const COORD new_row{0, as_short(top_ + rows - 1)};
  ::FillConsoleOutputCharacterW(output_, L' ', static_cast<DWORD>(width), new_row, &done);
  ::FillConsoleOutputAttribute(output_, colours_, static_cast<DWORD>(width), new_row, &done);
}

void WindowsConsole::show_cursor() {
  show(true);
}

Sent WindowsConsole::flush(Wait /*wait*/) {
  // The console took every call at once: there is never room to wait for. Its cursor
  // goes where the screen's stands, and the console shows it.
  ::SetConsoleCursorPosition(output_, cell(row_, column_));
  moved_since_flush_ = false;
  return Sent::whole;
}

void WindowsConsole::show(bool visible) {
  CONSOLE_CURSOR_INFO cursor{};
  if (::GetConsoleCursorInfo(output_, &cursor) == 0) {
    cursor.dwSize = CURSOR_HEIGHT;
  }
  cursor.bVisible = visible ? TRUE : FALSE;
  ::SetConsoleCursorInfo(output_, &cursor);
}

void WindowsConsole::discard_input() {
  if (input_) {
    ::FlushConsoleInputBuffer(input_.get());
  }
}

Reclaim WindowsConsole::reclaim() {
  const TerminalSize now = size();
  if (now.rows == known_.rows && now.columns == known_.columns) {
    return {};
  }
  known_ = now;
  return Reclaim{true, ask_cursor(), now};
}

}  // namespace squash::platform
