/*
 * Compares both quoting styles with exact expected text, whatever the host, by calling each
 * style's function directly. The host's own choice is tested apart, under a platform switch, and
 * the last test covers names that need no quotes. Expected strings are C++ literals of shell or
 * cmd text, so each backslash in the output is written twice.
 */
#include "core/quoted_name.hpp"

#include <gtest/gtest.h>

#include <string>

namespace squash::core {
namespace {

// The cases go from plain names through quotes and control bytes to each way a UTF-8 sequence can
// be refused: C1 control, lone byte, overlong form, surrogate and cut short.
TEST(QuotedNameTest, NamesAreQuotedAsAShellReadsThemBackWithNoByteATerminalObeys) {
  struct Case {
    std::string name;
    std::string quoted;
  };
  // The name with a zero byte is given its length, since a string built from a bare literal would
  // stop at the zero. Some literals are split because a hex escape takes in all hex digits that
  // follow: "\xbc" directly before "cher" would swallow the c.
  const Case cases[] = {
      {"books", "'books'"},
      {"", "''"},
      {"my books/2024", "'my books/2024'"},
      {"it's", "'it'\\''s'"},
      {"'", "\\'"},
      {"/no\x1b[?25l\x1b[?1049h", "'/no'$'\\033''[?25l'$'\\033''[?1049h'"},
      {"\x1b", "$'\\033'"},
      {"a\tb\nc\rd", "'a'$'\\t''b'$'\\n''c'$'\\r''d'"},
      {std::string("nul\0x", 5), "'nul'$'\\000''x'"},
      {"del\x7f", "'del'$'\\177'"},
      {"B\xc3\xbc"
       "cher",
       "'B\xc3\xbc"
       "cher'"},                              // valid UTF-8 stands as it is
      {"\xe2\x82\xac", "'\xe2\x82\xac'"},     // a three-byte character
      {"x\xc2\x9by", "'x'$'\\302\\233''y'"},  // U+009B, a C1 control (CSI)
      {"x\x9b"
       "y",
       "'x'$'\\233''y'"},                      // a lone byte: no UTF-8
      {"\xc0\xaf", "$'\\300\\257'"},           // an overlong form
      {"\xed\xa0\x80", "$'\\355\\240\\200'"},  // a surrogate
      {"\xe2\x82", "$'\\342\\202'"},           // cut short
  };
  for (const Case& c : cases) {
    // PrintToString escapes the name, so a failure does not send its control bytes to the
    // terminal.
    EXPECT_EQ(shell_quoted_name(c.name), c.quoted) << testing::PrintToString(c.name);
  }
}

TEST(QuotedNameTest, OnWindowsNamesAreInDoubleQuotesWithEveryOtherByteInHex) {
  struct Case {
    std::string name;
    std::string quoted;
  };
  // Backslash and single quote stay as they are here, unlike in the shell style, and tab has no
  // named escape: it comes out as \x09.
  const Case cases[] = {
      {"C:\\My Books", "\"C:\\My Books\""},
      {"", "\"\""},
      {"say \"hi\"", "\"say \\x22hi\\x22\""},
      {"it's", "\"it's\""},
      {"/no\x1b[?25l", "\"/no\\x1b[?25l\""},
      {std::string("nul\0x\t", 6), "\"nul\\x00x\\x09\""},
      {"B\xc3\xbc"
       "cher",
       "\"B\xc3\xbc"
       "cher\""},                                    // valid UTF-8 stands as it is
      {"\xd0\x9a\xd0\xbd", "\"\xd0\x9a\xd0\xbd\""},  // Cyrillic
      {"x\xc2\x9by", "\"x\\xc2\\x9by\""},            // U+009B, a C1 control
      {"x\xfcy", "\"x\\xfcy\""},                     // a lone byte: no UTF-8
  };
  for (const Case& c : cases) {
    EXPECT_EQ(cmd_quoted_name(c.name), c.quoted) << testing::PrintToString(c.name);
  }
}

// Each host quotes as its users read names.
TEST(QuotedNameTest, TheHostsOwnQuotingIsTheMessagesQuoting) {
#ifdef _WIN32
  EXPECT_EQ(quoted_name("my books"), "\"my books\"");
  EXPECT_EQ(shown_name("C:\\Books\\GENES"), "C:\\Books\\GENES");
  EXPECT_EQ(shown_name("my books"), "\"my books\"");
#else
  EXPECT_EQ(quoted_name("my books"), "'my books'");
  // The backslash is a plain mark on Windows alone, so here it forces quotes.
  EXPECT_EQ(shown_name("a\\b"), "'a\\b'");
#endif
}

TEST(QuotedNameTest, AFileNameIsShownAsItIsUnlessItNeedsQuotes) {
  EXPECT_EQ(shown_name("GENES"), "GENES");
  EXPECT_EQ(shown_name("books/1CORI"), "books/1CORI");
  EXPECT_EQ(shown_name("out.txt"), "out.txt");
  // Holds all ten marks that are plain on both hosts.
  EXPECT_EQ(shown_name("../my-books_2,v1+x=y@z:w%"), "../my-books_2,v1+x=y@z:w%");
  // Compared with quoted_name and not with literal text, so these lines hold on either host.
  EXPECT_EQ(shown_name("my books"), quoted_name("my books"));
  EXPECT_EQ(shown_name("a\x1b"), quoted_name("a\x1b"));
  EXPECT_EQ(shown_name(""), quoted_name(""));
}

}  // namespace
}  // namespace squash::core
