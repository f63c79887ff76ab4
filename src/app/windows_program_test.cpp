// The Windows build run as a child on the host's own files: the same SQUASH as the
// conversion rules give, and the same run errors, numbers and steps, as on any host.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <optional>
#include <random>
#include <regex>
#include <sstream>
#include <string>

#include "app/command_line.hpp"
#include "app/failure_message.hpp"
#include "core/run_error.hpp"
#include "platform/windows/windows_file_system.hpp"
#include "testkit/document_text.hpp"
#include "testkit/failure_lines.hpp"
#include "testkit/small_corpus.hpp"
#include "testkit/squash_pieces.hpp"
#include "testkit/temp_dir.hpp"
#include "testkit/windows_child_process.hpp"

namespace squash {
namespace {

namespace fs = std::filesystem;
using namespace core;
using testkit::failure_lines;
using testkit::WindowsChildResult;

constexpr DWORD EXIT_USAGE = 2;

class WindowsProgramTest : public testing::Test {
 protected:
  WindowsChildResult run(const std::vector<std::wstring>& arguments = {}, HANDLE error = nullptr) {
    return testkit::run_child(testkit::beside_this_program(L"squash.exe"), arguments, dir.path(),
                              error);
  }
  fs::path at(const std::string& name) const { return dir.path() / name; }

  testkit::ScopedTempDir dir;
};

TEST_F(WindowsProgramTest, TheSmallCorpusGivesTheSquashOfTheRules) {
  testkit::fixture::write_small_corpus(dir.path());
  const WindowsChildResult result = run();
  EXPECT_EQ(result.exit_status, 0U);
  EXPECT_EQ(result.err, testkit::fixture::all_progress_lines());
  // Standard error in a file ends its lines with CR LF, as standard output does.
  std::string crlf;
  for (const char byte : testkit::fixture::all_progress_lines()) {
    crlf += byte == '\n' ? "\r\n" : std::string(1, byte);
  }
  EXPECT_EQ(result.err_as_written, crlf);
  EXPECT_EQ(testkit::read_file(at("SQUASH")), testkit::fixture::small_corpus_squash());
}

// Books of random lengths and bytes, blanks and whole blank records among them; the
// expected SQUASH comes from the model of the rules.
TEST_F(WindowsProgramTest, ARandomCorpusGivesTheSquashOfTheModel) {
  const unsigned seed = std::random_device{}();
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 pick(seed);
  std::map<std::string, std::string> corpus;
  for (const driver::BookEntry& row : driver::book_catalogue) {
    std::string bytes(pick() % 4000, '\0');
    for (char& byte : bytes) {
      const unsigned roll = pick() % 8;
      byte = roll < 3 ? ' ' : static_cast<char>(pick() % 256);
    }
    if (bytes.size() > 200 && pick() % 2 == 0) {
      bytes.replace(80, 80, std::string(80, ' '));
    }
    corpus[std::string(row.file_key)] = bytes;
    testkit::write_file(at(std::string(row.file_key)), bytes);
  }
  const WindowsChildResult result = run();
  EXPECT_EQ(result.exit_status, 0U);
  EXPECT_EQ(testkit::read_file(at("SQUASH")), testkit::clean_run_of(corpus).squash);
}

// Folders and files whose names no ANSI code page holds, in operands, in -o FILE, in
// the start folder and in messages: the command line is read as UTF-16.
TEST_F(WindowsProgramTest, NamesBeyondTheAnsiCodePageAreReachedAndShown) {
  const std::wstring cyrillic = L"\x041A\x043D\x0438\x0433\x0438";  // Книги
  const std::wstring japanese = L"\x8056\x66F8";                    // 聖書
  const std::wstring umlaut =
      L"B\x00FC"
      L"cher";  // Bücher
  for (const std::wstring& folder : {cyrillic, japanese}) {
    fs::create_directory(dir.path() / folder);
    testkit::fixture::write_small_corpus(dir.path() / folder);
    const WindowsChildResult result = run({folder});
    EXPECT_EQ(result.exit_status, 0U) << result.err;
    EXPECT_EQ(testkit::read_file(dir.path() / folder / L"SQUASH"),
              testkit::fixture::small_corpus_squash());
  }
  // -o with a name beyond ASCII, from a start folder beyond ASCII.
  fs::create_directory(dir.path() / umlaut);
  const WindowsChildResult output = testkit::run_child(
      testkit::beside_this_program(L"squash.exe"),
      {L"-o", L"ausgabe-\x00FC.txt", (dir.path() / japanese).wstring()}, dir.path() / umlaut);
  EXPECT_EQ(output.exit_status, 0U) << output.err;
  EXPECT_EQ(testkit::read_file(dir.path() / umlaut / L"ausgabe-\x00FC.txt"),
            testkit::fixture::small_corpus_squash());
  // A message names the folder in UTF-8, in double quotes.
  const WindowsChildResult missing = run({cyrillic + L"-missing"});
  EXPECT_EQ(missing.exit_status, EXIT_USAGE);
  EXPECT_EQ(missing.err.rfind("squash: cannot enter \"\xD0\x9A\xD0\xBD\xD0\xB8\xD0\xB3\xD0\xB8"
                              "-missing\": ",
                              0),
            0U)
      << missing.err;
}

// "D:name" is a file in the current folder of drive D, as cmd means it: made whole
// before the run enters DIRECTORY, never a name in DIRECTORY.
TEST_F(WindowsProgramTest, ADriveRelativeOutputIsInTheCurrentFolderOfItsDrive) {
  fs::create_directory(at("books"));
  testkit::fixture::write_small_corpus(at("books"));
  const std::string drive = fs::absolute(dir.path()).string().substr(0, 2);  // "C:"
  const std::wstring wide_drive(drive.begin(), drive.end());
  const WindowsChildResult result = run({L"-o", wide_drive + L"x.txt", L"books"});
  EXPECT_EQ(result.exit_status, 0U) << result.err;
  EXPECT_EQ(testkit::read_file(at("x.txt")), testkit::fixture::small_corpus_squash());
  EXPECT_FALSE(fs::exists(at("books") / "x.txt"));
}

// A folder whose path is longer than the 260 characters of old: reached as DIRECTORY,
// with SQUASH written there, where Windows allows long paths (the program says it is
// aware of them in its manifest).
TEST_F(WindowsProgramTest, AFolderWithAPathLongerThan260CharactersIsConverted) {
  fs::path deep = dir.path();
  while (deep.wstring().size() <= 300) {
    deep /= std::wstring(40, L'd');
  }
  std::error_code made;
  fs::create_directories(deep, made);
  if (made) {
    GTEST_SKIP() << "this host does not make a path of " << deep.wstring().size()
                 << " characters: " << made.message();
  }
  testkit::fixture::write_small_corpus(deep);
  const WindowsChildResult result = run({deep.wstring()});
  EXPECT_EQ(result.exit_status, 0U) << result.err;
  EXPECT_EQ(testkit::read_file(deep / "SQUASH"), testkit::fixture::small_corpus_squash());
}

// "/?" is the help, as for every Windows console program; the help says what applies
// here, and its lines end with CR LF.
TEST_F(WindowsProgramTest, SlashQuestionMarkIsTheHelpInWindowsTerms) {
  const WindowsChildResult result = run({L"/?"});
  EXPECT_EQ(result.exit_status, 0U);
  EXPECT_NE(result.out.find("Ctrl+Break"), std::string::npos) << result.out;
  EXPECT_NE(result.out.find("README.txt beside squash.exe\r\n"), std::string::npos);
  EXPECT_EQ(result.out.find("man squash"), std::string::npos);
  EXPECT_EQ(result.out.find("SIGTERM"), std::string::npos);
  std::size_t bare_line_feeds = 0;
  for (std::size_t at = 0; at < result.out.size(); ++at) {
    bare_line_feeds += result.out[at] == '\n' && (at == 0 || result.out[at - 1] != '\r');
  }
  EXPECT_EQ(bare_line_feeds, 0U) << "no LF without its CR";
  EXPECT_EQ(run({L"--help"}).out, result.out);
  EXPECT_EQ(run({L"-?"}).out, result.out);
  const WindowsChildResult list = run({L"--list=x"});
  EXPECT_EQ(list.exit_status, EXIT_USAGE);
  EXPECT_EQ(list.err, std::string("squash: option '--list' doesn't allow an argument\n") +
                          app::TRY_HELP_WINDOWS);
}

// "C:\My Books\" leaves the closing quote in the argument, and what follows joins it:
// a usage error that says how to write it, with nothing touched.
TEST_F(WindowsProgramTest, AnArgumentHoldingADoubleQuoteSaysHowToWriteIt) {
  testkit::fixture::write_small_corpus(dir.path());
  const WindowsChildResult result = run({L"C:\\My Books\" -o x.txt"});
  EXPECT_EQ(result.exit_status, EXIT_USAGE);
  EXPECT_EQ(result.err,
            "squash: the argument \"C:\\My Books\\x22 -o x.txt\" holds a double quote, which no "
            "Windows name holds: a backslash before a closing quote keeps the quote; write "
            "\"C:\\My Books\" or \"C:\\My Books\\\\\"\n" +
                std::string(app::TRY_HELP_WINDOWS));
  EXPECT_FALSE(fs::exists(at("SQUASH")));
  EXPECT_FALSE(fs::exists(at("x.txt")));
}

TEST_F(WindowsProgramTest, AMissingDirectoryIsAUsageErrorAndAMissingPathRunError76) {
  testkit::fixture::write_small_corpus(dir.path());
  const WindowsChildResult operand = run({L"NOWHERE"});
  EXPECT_EQ(operand.exit_status, EXIT_USAGE);
  EXPECT_EQ(operand.err.rfind("squash: cannot enter \"NOWHERE\": ", 0), 0U) << operand.err;
  const WindowsChildResult output = run({L"-o", L"NOWHERE\\SQUASH"});
  EXPECT_EQ(output.exit_status, static_cast<DWORD>(PATH_NOT_FOUND));
  EXPECT_TRUE(
      output.err.ends_with(app::failure_message_text(PATH_NOT_FOUND, STEP_OPEN_SQUASH) + "\n"))
      << output.err;
}

// A directory under a book's name cannot be opened as a file: access denied at the
// book's open, with the books before it converted.
TEST_F(WindowsProgramTest, ABookThatIsADirectoryIsDeniedAtItsOpen) {
  testkit::fixture::write_small_corpus(dir.path());
  fs::remove(at("LEVIT"));
  fs::create_directory(at("LEVIT"));
  const WindowsChildResult result = run();
  EXPECT_EQ(result.exit_status, static_cast<DWORD>(ACCESS_DENIED));
  const std::string shown = testkit::fixture::progress_lines(2);
  ASSERT_EQ(result.err.rfind(shown + "\nsquash: LEVIT: ", 0), 0U) << result.err;
  EXPECT_TRUE(
      result.err.ends_with(app::failure_message_text(ACCESS_DENIED, STEP_OPEN_BOOK) + "\n"));
  EXPECT_EQ(testkit::read_file(at("SQUASH")),
            testkit::fixture::small_corpus_squash_before("LEVIT"));
}

// Another run holds SQUASH's lock: this one stops at SQUASH's open and changes nothing.
TEST_F(WindowsProgramTest, ALockedSquashIsRunError70AtItsOpen) {
  testkit::fixture::write_small_corpus(dir.path());
  testkit::write_file(at("SQUASH"), "the other run's text");
  platform::WindowsFileSystem other_run;
  const auto held = other_run.open_existing(at("SQUASH").string(), platform::Access::read_write);
  ASSERT_TRUE(held.status.ok());
  ASSERT_TRUE(other_run.lock(held.value()).ok());
  const WindowsChildResult result = run();
  EXPECT_EQ(result.exit_status, static_cast<DWORD>(FILE_SHARED));
  EXPECT_EQ(result.err,
            failure_lines(
                FILE_SHARED, STEP_OPEN_SQUASH,
                "squash: SQUASH: another program holds its lock, such as another run writing it"));
  EXPECT_EQ(testkit::read_file(at("SQUASH")), "the other run's text");
}

// One record more than the largest count: the heading is written, then run error 6.
TEST_F(WindowsProgramTest, ABookTooLargeIsRunError6AfterItsHeading) {
  std::map<std::string, std::string> corpus{
      {"GENES", testkit::fixture::record("HEAD") + testkit::fixture::record("  kept  ")},
      {"EXODU", std::string(static_cast<std::size_t>((testkit::model::LARGEST_COUNT + 1) *
                                                     testkit::model::RECORD_BYTES),
                            'x')}};
  for (const auto& [name, bytes] : corpus) {
    testkit::write_file(at(name), bytes);
  }
  const WindowsChildResult result = run();
  EXPECT_EQ(result.exit_status, static_cast<DWORD>(RECORD_COUNT_TOO_LARGE));
  EXPECT_EQ(result.err.rfind(testkit::fixture::progress_lines(2) + "\nsquash: EXODU: ", 0), 0U)
      << result.err;
  EXPECT_TRUE(result.err.ends_with(
      app::failure_message_text(RECORD_COUNT_TOO_LARGE, STEP_RECORD_COUNT) + "\n"));
  EXPECT_EQ(testkit::read_file(at("SQUASH")), testkit::clean_run_of(corpus).squash);
}

// NUL takes the conversion as a device: the run completes and leaves no SQUASH.
TEST_F(WindowsProgramTest, TheNulDeviceTakesTheConversion) {
  testkit::fixture::write_small_corpus(dir.path());
  const WindowsChildResult result = run({L"-o", L"NUL"});
  EXPECT_EQ(result.exit_status, 0U);
  EXPECT_EQ(result.err, testkit::fixture::all_progress_lines());
  EXPECT_FALSE(fs::exists(at("SQUASH")));
}

// Standard error sent into SQUASH itself: the run refuses to empty it, 70 at its open.
TEST_F(WindowsProgramTest, StandardErrorIntoSquashIsRefused) {
  testkit::fixture::write_small_corpus(dir.path());
  testkit::write_file(at("SQUASH"), "kept");
  const platform::UniqueHandle into_squash =
      testkit::inheritable(at("SQUASH"), FILE_APPEND_DATA, OPEN_EXISTING);
  const WindowsChildResult result = run({}, into_squash.get());
  EXPECT_EQ(result.exit_status, static_cast<DWORD>(FILE_SHARED));
  const std::string squash = testkit::read_file(at("SQUASH")).value_or("");
  EXPECT_EQ(squash.rfind("kept", 0), 0U) << "SQUASH was emptied";
  EXPECT_TRUE(squash.ends_with(app::failure_message_text(FILE_SHARED, STEP_OPEN_SQUASH) + "\r\n"))
      << squash;
}

// README.txt beside squash.exe answers what the help sends a Windows user there for:
// every option of the help, every run error with what to do and every step, and the exit
// statuses of the help; in CR LF, as Notepad reads it.
TEST(WindowsReadmeTest, ItAnswersEveryOptionRunErrorStepAndStatusOfTheHelp) {
  const std::optional<std::string> text =
      testkit::read_file(testkit::beside_this_program(L"README.txt"));
  ASSERT_TRUE(text.has_value()) << "README.txt is built beside squash.exe";
  const auto line_feeds = static_cast<std::size_t>(std::count(text->begin(), text->end(), '\n'));
  EXPECT_EQ(testkit::lf_line_ends(*text).size() + line_feeds, text->size())
      << "every line ends with CR LF";
  const std::string readme = testkit::lf_line_ends(*text);
  for (const std::string& option : testkit::help_option_words()) {
    EXPECT_TRUE(testkit::option_words_in(readme).contains(option)) << option;
  }
  EXPECT_NE(readme.find("/?"), std::string::npos);
  // A row of a table: two blanks, the number, at least one blank, then its words.
  const auto has_row = [&readme](int number) {
    return std::regex_search(readme, std::regex("\n  " + std::to_string(number) + " +[A-Za-z]"));
  };
  for (const RunErrorNumber number : RUN_ERROR_NUMBERS) {
    EXPECT_TRUE(has_row(number)) << "run error " << number;
  }
  for (const Step step : ALL_STEPS) {
    EXPECT_TRUE(has_row(step)) << "step " << step;
  }
  std::istringstream help(app::usage_text());
  bool statuses = false;
  for (std::string line; std::getline(help, line);) {
    statuses = statuses || line == "Exit status:";
    std::smatch status;
    if (statuses && std::regex_search(line, status, std::regex("^  ([0-9][0-9-]*) "))) {
      EXPECT_NE(readme.find("\n  " + status[1].str() + " "), std::string::npos)
          << "exit status " << status[1];
    }
  }
  EXPECT_EQ(readme.find("cmake"), std::string::npos) << "nothing about building";
}

}  // namespace
}  // namespace squash
