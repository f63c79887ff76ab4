#include "platform/windows_console.hpp"

#include <algorithm>
#include <charconv>

namespace squash::platform {
namespace {

constexpr char ESCAPE = '\x1b';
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

// The length of the sequence at the start of `body` (what follows ESC): a CSI sequence
// up to its final byte, or one byte.
std::size_t sequence_length(std::string_view body) {
  if (body.empty()) {
    return 0;
  }
  if (body[0] != '[') {
    return 1;
  }
  for (std::size_t i = 1; i < body.size(); ++i) {
    if (body[i] >= '@' && body[i] <= '~') {
      return i + 1;
    }
  }
  return body.size();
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
    : output_(output), input_(std::move(input)), colours_(colours), known_(size) {}

WindowsConsole::~WindowsConsole() {
  restore_modes();
}

TerminalSize WindowsConsole::size() const {
  const std::optional<CONSOLE_SCREEN_BUFFER_INFO> info = buffer_info(output_);
  return info ? window_size(*info) : TerminalSize{};
}

void WindowsConsole::watch_signals(bool (* /*break_pending*/)()) {
  // No signal stops the process or resizes the window here: the size is read at a draw.
}

void WindowsConsole::unwatch_signals() {}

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
  // The console knows where its cursor stands: no question, no wait.
  const std::optional<CONSOLE_SCREEN_BUFFER_INFO> info = buffer_info(output_);
  if (!info) {
    return std::nullopt;
  }
  const COORD at = info->dwCursorPosition;
  const SMALL_RECT window = info->srWindow;
  if (at.Y < window.Top || at.Y > window.Bottom || at.X < window.Left || at.X > window.Right) {
    return std::nullopt;
  }
  row_ = at.Y - window.Top + 1;
  column_ = at.X - window.Left + 1;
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

COORD WindowsConsole::window_origin() const {
  const std::optional<CONSOLE_SCREEN_BUFFER_INFO> info = buffer_info(output_);
  return info ? COORD{info->srWindow.Left, info->srWindow.Top} : COORD{0, 0};
}

Sent WindowsConsole::send(std::string_view bytes, Wait /*wait*/) {
  // The console takes every call at once: there is never room to wait for.
  while (!bytes.empty()) {
    if (bytes[0] == ESCAPE) {
      const std::size_t length = sequence_length(bytes.substr(1));
      obey(bytes.substr(1, length));
      bytes.remove_prefix(1 + length);
      continue;
    }
    const std::size_t run = std::min(bytes.find(ESCAPE), bytes.size());
    write_cells(bytes.substr(0, run));
    bytes.remove_prefix(run);
  }
  const COORD origin = window_origin();
  ::SetConsoleCursorPosition(
      output_, COORD{as_short(origin.X + column_ - 1), as_short(origin.Y + row_ - 1)});
  return Sent::whole;
}

void WindowsConsole::obey(std::string_view body) {
  if (body == "D") {
    row_down();
  } else if (body == "[?25l") {
    show(false);
  } else if (body == "[?25h") {
    show(true);
  } else if (body.size() >= 2 && body.front() == '[' && body.back() == 'H') {
    const std::string_view numbers = body.substr(1, body.size() - 2);
    const std::size_t semicolon = numbers.find(';');
    int row = 1;
    int column = 1;
    std::from_chars(numbers.data(), numbers.data() + std::min(semicolon, numbers.size()), row);
    if (semicolon != std::string_view::npos) {
      std::from_chars(numbers.data() + semicolon + 1, numbers.data() + numbers.size(), column);
    }
    const TerminalSize now = size();
    row_ = std::clamp(row, 1, std::max(now.rows, 1));
    column_ = std::clamp(column, 1, std::max(now.columns, 1));
  }
  // ESC [ m: the cells are written in the colours found at the start already.
}

void WindowsConsole::write_cells(std::string_view cells) {
  const std::optional<CONSOLE_SCREEN_BUFFER_INFO> info = buffer_info(output_);
  if (!info) {
    return;
  }
  const TerminalSize window = window_size(*info);
  // What would pass the last column stays out: the painter moves before every row.
  const std::size_t room = static_cast<std::size_t>(std::max(window.columns - column_ + 1, 0));
  const std::string_view shown = cells.substr(0, std::min(cells.size(), room));
  const COORD at{as_short(info->srWindow.Left + column_ - 1),
                 as_short(info->srWindow.Top + row_ - 1)};
  DWORD done = 0;
  ::WriteConsoleOutputCharacterA(output_, shown.data(), static_cast<DWORD>(shown.size()), at,
                                 &done);
  ::FillConsoleOutputAttribute(output_, colours_, static_cast<DWORD>(shown.size()), at, &done);
  column_ = std::min(column_ + static_cast<int>(shown.size()), std::max(window.columns, 1));
}

void WindowsConsole::row_down() {
  const std::optional<CONSOLE_SCREEN_BUFFER_INFO> info = buffer_info(output_);
  if (!info) {
    return;
  }
  if (row_ < window_size(*info).rows) {
    ++row_;
    return;
  }
  // On the bottom row the console's own line feed moves the rows up by one and brings a
  // blank row in, as a terminal's does: the console scrolls its window down its buffer,
  // or its buffer up, whichever it holds.
  const COORD origin{info->srWindow.Left, info->srWindow.Top};
  ::SetConsoleCursorPosition(output_, COORD{origin.X, as_short(origin.Y + row_ - 1)});
  DWORD done = 0;
  ::WriteConsoleA(output_, "\n", 1, &done, nullptr);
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

void WindowsConsole::set_hand_off(std::string_view /*hand_back*/, std::string_view /*take_over*/,
                                  std::string_view /*show*/) {
  // Nothing stops the process midway here: the end of the run hands the console back.
}

}  // namespace squash::platform
