#include "output/terminal_painter.hpp"

#include <gtest/gtest.h>

#include <string>

#include "output/screen_console.hpp"

namespace squash::output {
namespace {

class SentBytes final : public platform::Terminal {
 public:
  void send(std::string_view bytes) override { sent += bytes; }
  void discard_input() override {}
  std::string sent;
};

TEST(TerminalPainterTest, NoByteOfATextReachesTheTerminalRaw) {
  std::string every_byte;
  for (int b = 0; b < 256; ++b) {
    every_byte += static_cast<char>(b);
  }
  SentBytes terminal;
  const ScreenSize size{5, 40};
  TerminalPainter painter(terminal, size);
  ScreenConsole console(size, {1, 1}, painter);
  console.put_text(every_byte);
  // What goes out is escape sequences and printable ASCII only: every ESC starts a
  // cursor move or a scroll of the painter's own, and nothing else is a control byte.
  std::string rest = terminal.sent;
  for (std::size_t esc = rest.find('\x1b'); esc != std::string::npos; esc = rest.find('\x1b')) {
    const std::size_t end = rest[esc + 1] == '[' ? rest.find('H', esc) : esc + 1;
    ASSERT_NE(end, std::string::npos);
    rest.erase(esc, end - esc + 1);
  }
  for (char byte : rest) {
    EXPECT_EQ(byte, glyph_of(byte))
        << "raw byte " << static_cast<int>(static_cast<unsigned char>(byte));
  }
  EXPECT_EQ(rest.size(), every_byte.size()) << "one glyph per byte";
  EXPECT_NE(rest.find("ABC"), std::string::npos) << "printable bytes are themselves";
}

TEST(TerminalPainterTest, ConsecutiveCellsNeedOneMoveAndTheLastColumnForcesTheNext) {
  SentBytes terminal;
  const ScreenSize size{3, 4};
  TerminalPainter painter(terminal, size);
  ScreenConsole console(size, {1, 2}, painter);
  console.put_text("abcd");
  EXPECT_EQ(terminal.sent, "\x1b[1;2Habc\x1b[2;1Hd");
}

}  // namespace
}  // namespace squash::output
