// The built program writing the conversion to a file of the user's choosing (-o FILE,
// --output=FILE) or to standard output (-o -), by every rule of SQUASH. Every file of
// the directories is compared before and after.

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "app/command_line.hpp"
#include "app/failure_message.hpp"
#include "app/program.hpp"
#include "driver/catalogue.hpp"
#include "samples/sample_books.hpp"
#include "testkit/child_process.hpp"
#include "testkit/failure_lines.hpp"
#include "testkit/model_conversion.hpp"
#include "testkit/process_probe.hpp"
#include "testkit/small_corpus.hpp"
#include "testkit/squash_pieces.hpp"
#include "testkit/temp_dir.hpp"
#include "testkit/terminal_harness.hpp"

namespace squash::app {
namespace {

using namespace core;
using namespace testkit;
namespace fs = std::filesystem;
using Snapshot = std::map<std::string, std::string>;

class OutputTest : public testing::Test {
 protected:
  void SetUp() override {
    fs::create_directory(dir.path() / "books");
    fixture::write_small_corpus(dir.path() / "books");
  }
  ChildResult run(const std::vector<std::string>& args,
                  const std::function<void()>& in_child = {}) {
    std::vector<std::string> argv{SQUASH_BINARY};
    argv.insert(argv.end(), args.begin(), args.end());
    return run_child(argv, dir.path(), in_child);
  }

  ScopedTempDir dir;
};

// FILE named by any spelling of a book's key in DIRECTORY would be read as that book by
// the next run: refused at its open, whether the book is there under that spelling,
// under another, or missing (and then never created for it). A book's name elsewhere is
// no book.
TEST_F(OutputTest, AnOutputNamedAsABookInTheDirectoryIsRefusedBeforeAnythingIsMade) {
  fs::rename(dir.path() / "books/EXODU", dir.path() / "books/exodu");
  const Snapshot before = snapshot_of(dir.path());
  for (const std::string book : {"GENES", "EXODU", "Exodu", "RUTH", "ruth"}) {
    SCOPED_TRACE(book);
    const fs::path file = dir.path() / "books" / book;
    const ChildResult named = run({"-o", file.string(), "books"});
    EXPECT_EQ(named.exit_status, FILE_SHARED);
    EXPECT_EQ(named.err,
              failure_lines(FILE_SHARED, STEP_OPEN_SQUASH,
                            "squash: " + file.string() + ": it is one of the book files"));
    EXPECT_EQ(snapshot_of(dir.path()), before);
  }
  const ChildResult elsewhere = run({"-o", "RUTH", "books"});
  EXPECT_EQ(elsewhere.exit_status, EXIT_COMPLETE) << elsewhere.err;
  EXPECT_EQ(read_file(dir.path() / "RUTH"), fixture::small_corpus_squash());
}

// A relative FILE is taken from where squash was started, not from DIRECTORY; nothing
// is written beside the books, neither SQUASH nor the missing books.
TEST_F(OutputTest, TheConversionGoesToTheFileNamedFromWhereSquashWasStarted) {
  struct Form {
    std::string name;
    std::vector<std::string> args;
    std::string written;  // the file, from the test's directory
  };
  const Form forms[] = {
      {"-o FILE DIRECTORY", {"-o", "text.txt", "books"}, "text.txt"},
      {"--output=FILE, in a folder", {"--output=out/text", "books"}, "out/text"},
      {"DIRECTORY -o FILE", {"books", "-o", "text.txt"}, "text.txt"},
  };
  for (const Form& form : forms) {
    SCOPED_TRACE(form.name);
    fs::remove_all(dir.path() / "out");
    fs::remove(dir.path() / "text.txt");
    fs::create_directory(dir.path() / "out");
    write_file(dir.path() / form.written, "an older text, emptied by the run\r\n");
    // Nothing is written into DIRECTORY: the missing books are not made.
    Snapshot expected = snapshot_of(dir.path());
    expected[form.written] = fixture::small_corpus_squash();
    const ChildResult result = run(form.args);
    EXPECT_EQ(result.exit_status, EXIT_COMPLETE) << result.err;
    EXPECT_EQ(result.err, fixture::all_progress_lines());
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(snapshot_of(dir.path()), expected);
  }
}

// FILE that names a missing folder (with the separator that makes it one, or a missing
// folder on its way) is 53 at 202, and nothing is created: no folder, no file, no book.
TEST_F(OutputTest, AFileInAMissingFolderCreatesNothing) {
  for (const std::string name : {"newdir/", "newdir/text.txt"}) {
    SCOPED_TRACE(name);
    const Snapshot before = snapshot_of(dir.path());
    const ChildResult result = run({"-o", name, "books"});
    EXPECT_EQ(result.exit_status, FILE_NOT_FOUND) << result.err;
    EXPECT_TRUE(result.err.ends_with(
        failure_lines(FILE_NOT_FOUND, STEP_OPEN_SQUASH,
                      "squash: " + (dir.path() / name).string() + ": No such file or directory")))
        << result.err;
    EXPECT_FALSE(fs::exists(dir.path() / "newdir"));
    EXPECT_EQ(snapshot_of(dir.path()), before);
  }
}

// --eol=lf ends every line with LF alone, in FILE and on standard output alike; the
// lines and where they break are the same as with CR LF.
TEST_F(OutputTest, LfLineEndsOnRequest) {
  const std::string lf = clean_run_of(fixture::small_corpus(), "\n").squash;
  const ChildResult to_file = run({"--eol=lf", "-o", "out.txt", "books"});
  EXPECT_EQ(to_file.exit_status, EXIT_COMPLETE) << to_file.err;
  EXPECT_EQ(read_file(dir.path() / "out.txt"), lf);
  const ChildResult piped = run({"-o", "-", "--eol=lf", "books"});
  EXPECT_EQ(piped.exit_status, EXIT_COMPLETE) << piped.err;
  EXPECT_EQ(piped.out, lf);
  EXPECT_NE(lf, fixture::small_corpus_squash()) << "the corpus has line ends to change";
}

// --from=CHARSET: each line is chosen and trimmed on the books' own bytes, then written
// in UTF-8, every byte as the set's character (the zero fill as U+0000), one with none as
// U+FFFD; the count of those comes after the last progress line, and the run is complete.
// Expected from the model and another converter's decoding, over every byte value.
TEST_F(OutputTest, TheBooksTextIsWrittenInUtf8FromTheirCharacterSet) {
  const auto corpus = fixture::every_byte_corpus();
  fs::create_directory(dir.path() / "text");
  std::string every;
  for (const auto& [key, bytes] : corpus) {
    write_file(dir.path() / "text" / key, bytes);
    every += bytes;
  }
  for (int value = 0; value < 256; ++value) {
    ASSERT_NE(every.find(static_cast<char>(value)), std::string::npos) << value;
  }
  bool some_unmapped = false;
  for (const CharsetName& name : charset_names()) {
    SCOPED_TRACE(name.given);
    const CleanRun expected = clean_run_of(corpus, "\r\n", &model_table(name.model));
    some_unmapped = some_unmapped || expected.unmapped > 0;
    const ChildResult result = run({"--from=" + name.given, "-o", "-", "text"});
    EXPECT_EQ(result.exit_status, EXIT_COMPLETE) << result.err;
    EXPECT_EQ(result.out, expected.squash);
    EXPECT_EQ(result.err, fixture::all_progress_lines() + unmapped_notice(expected, name.given));
  }
  EXPECT_TRUE(some_unmapped) << "some set leaves some byte without a character";

  // With LF line ends, into a file; and quiet, with only the count shown.
  const model::CharsetTable* cp1252 = &model_table("CP1252");
  const CleanRun lf = clean_run_of(corpus, "\n", cp1252);
  const ChildResult to_file = run({"--eol=lf", "--from=CP1252", "-o", "out.txt", "text"});
  EXPECT_EQ(to_file.exit_status, EXIT_COMPLETE) << to_file.err;
  EXPECT_EQ(read_file(dir.path() / "out.txt"), lf.squash);
  const ChildResult quiet = run({"-q", "--from=CP1252", "-o", "quiet.txt", "text"});
  EXPECT_EQ(quiet.exit_status, EXIT_COMPLETE) << quiet.err;
  EXPECT_EQ(quiet.err, unmapped_notice(lf, "CP1252"));
  EXPECT_EQ(read_file(dir.path() / "quiet.txt"), clean_run_of(corpus, "\r\n", cp1252).squash);
}

// A set the host does not know, one whose characters may take more than a byte, one that
// does not keep ASCII, or an order to the converter: a usage error, and nothing touched.
TEST_F(OutputTest, AnUnfitCharacterSetIsAUsageErrorBeforeAnythingIsTouched) {
  struct Case {
    std::string name;
    std::string problem;
  };
  const Case cases[] = {
      {"NO-SUCH-SET", "unknown character set 'NO-SUCH-SET' for '--from'"},
      {"CP437//TRANSLIT", "unknown character set 'CP437//TRANSLIT' for '--from'"},
      {"", "unknown character set '' for '--from'"},
      {"UTF-8", "'UTF-8' for '--from' is not a single-byte character set"},
      {"UTF-16", "'UTF-16' for '--from' is not a single-byte character set"},
      {"SHIFT_JIS", "'SHIFT_JIS' for '--from' is not a single-byte character set"},
      {"EBCDIC-US", "'EBCDIC-US' for '--from' does not keep ASCII in its bytes 0x00-0x7F"},
  };
  const Snapshot before = snapshot_of(dir.path());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ChildResult result = run({"--from=" + c.name, "books"});
    EXPECT_EQ(result.exit_status, EXIT_USAGE);
    EXPECT_EQ(result.err, "squash: " + c.problem + "\n" + TRY_HELP);
    EXPECT_EQ(snapshot_of(dir.path()), before);
  }
}

// A plain progress line written to standard error (a pipe) is a write that a break ends at
// once while it waits; once it is written, a break mid-book waits for the book's end as
// ever: SQUASH holds the book under way whole, and the line is all standard error got.
TEST_F(OutputTest, ABreakAfterAPlainProgressLineWaitsForTheBooksEnd) {
  for (const int signal : {SIGTERM, SIGINT}) {
    SCOPED_TRACE(signal);
    const ScopedTempDir held_dir;
    write_one_large_book(held_dir.path());
    HeldSquash squash(held_dir.path());
    Child child = start_child({SQUASH_BINARY}, held_dir.path());
    ASSERT_TRUE(squash.wait_for_lines()) << "held in GENES, after its progress line";
    ASSERT_EQ(::kill(child.pid, signal), 0);
    squash.take_lines_while([&] {
      const char state = process_state(child.pid);
      return state != 'Z' && state != '?';
    });
    const ChildResult broken = finish_child(child);
    squash.take_the_rest();
    EXPECT_EQ(broken.signal, signal);
    EXPECT_EQ(broken.err, fixture::progress_lines(1));
    const std::string whole_run =
        clean_run_of({{"GENES", read_file(held_dir.path() / "GENES").value()}}).squash;
    EXPECT_EQ(squash.taken(), whole_run.substr(0, whole_run.find("EXODUS\r\n")))
        << "the book under way whole, and no more";
  }
}

// A quiet run shows nothing but its failure: the explanation and the message, with no
// empty line before them; and a break ends it as ever, without a word.
TEST_F(OutputTest, AQuietRunShowsOnlyItsFailure) {
  fs::remove(dir.path() / "books" / "LEVIT");
  fs::create_directory(dir.path() / "books" / "LEVIT");
  const ChildResult failed = run({"-q", "books"});
  EXPECT_EQ(failed.exit_status, ACCESS_DENIED);
  EXPECT_EQ(failed.err,
            "squash: LEVIT: it is no file to read or write (a directory, a FIFO or a socket)\n" +
                failure_message_text(ACCESS_DENIED, STEP_OPEN_BOOK) + "\n");

  const ScopedTempDir held_dir;
  write_one_large_book(held_dir.path());
  HeldSquash squash(held_dir.path());
  Child child = start_child({SQUASH_BINARY, "-q"}, held_dir.path());
  ASSERT_TRUE(squash.wait_for_lines()) << "held in GENES";
  ASSERT_EQ(::kill(child.pid, SIGINT), 0);
  squash.take_lines_while([&] {
    const char state = process_state(child.pid);
    return state != 'Z' && state != '?';
  });
  const ChildResult broken = finish_child(child);
  squash.take_the_rest();
  EXPECT_EQ(broken.signal, SIGINT);
  EXPECT_EQ(broken.err, "") << "no progress line, no message";
  const std::string whole_run =
      clean_run_of({{"GENES", read_file(held_dir.path() / "GENES").value()}}).squash;
  EXPECT_EQ(squash.taken(), whole_run.substr(0, whole_run.find("EXODUS\r\n")))
      << "the book under way whole, and no more";
}

// -o - writes to standard output from where it stands, never emptied: into a pipe, or
// appended to a file (>>), which keeps what it held.
// Standard output, by - or by a name that leads to it (/dev/stdout and the like, which
// the kernel resolves to the run's own descriptor): written where it stands, never
// emptied, never cut.
TEST_F(OutputTest, StandardOutputTakesTheConversionWhereItStands) {
  for (const std::string name : {"-", "/dev/stdout", "/dev/fd/1", "/proc/self/fd/1"}) {
    SCOPED_TRACE(name);
    const ChildResult piped = run({"-o", name, "books"});
    EXPECT_EQ(piped.exit_status, EXIT_COMPLETE) << piped.err;
    EXPECT_EQ(piped.out, fixture::small_corpus_squash());
    EXPECT_EQ(piped.err, fixture::all_progress_lines()) << "the progress lines never go there";
    EXPECT_FALSE(fs::exists(dir.path() / "books" / "SQUASH"));

    const std::string earlier = "an earlier run's text\r\n";
    write_file(dir.path() / "all.txt", earlier);
    const ChildResult appended = run({"-o", name, "books"}, [] {
      const int log = ::open("all.txt", O_WRONLY | O_APPEND);
      ::dup2(log, STDOUT_FILENO);
      ::close(log);
    });
    EXPECT_EQ(appended.exit_status, EXIT_COMPLETE) << appended.err;
    EXPECT_EQ(read_file(dir.path() / "all.txt"), earlier + fixture::small_corpus_squash());

    // 1<>FILE: written over from its start, and never cut after what was written.
    const std::string squash = fixture::small_corpus_squash();
    const std::string longer = std::string(squash.size(), '-') + "the rest stays\n";
    write_file(dir.path() / "all.txt", longer);
    const ChildResult over = run({"-o", name, "books"}, [] {
      const int file = ::open("all.txt", O_RDWR);
      ::dup2(file, STDOUT_FILENO);
      ::close(file);
    });
    EXPECT_EQ(over.exit_status, EXIT_COMPLETE) << over.err;
    EXPECT_EQ(read_file(dir.path() / "all.txt"), squash + longer.substr(squash.size()));
  }
}

// A reader of -o - that quits (head): the run ends quietly, as cat does there, by
// SIGPIPE; with SIGPIPE ignored as squash started, the broken pipe is a run error.
TEST(ReaderThatQuitsTest, TheRunEndsAsBySigpipeUnlessItWasIgnored) {
  const ScopedTempDir dir;
  const samples::SampleOptions realistic{.length = 80'000};
  std::map<std::string, std::string> corpus;
  for (int book = 1; book <= driver::BOOK_COUNT; ++book) {
    const std::string key(driver::book_catalogue.at(static_cast<std::size_t>(book - 1)).file_key);
    corpus[key] = samples::sample_book(book, realistic);
    write_file(dir.path() / key, corpus[key]);
  }
  const Snapshot before = snapshot_of(dir.path());
  struct Case {
    std::string name;
    std::string trap;
    int status;
  };
  const Case cases[] = {{"SIGPIPE as it comes", "", 128 + SIGPIPE},
                        {"SIGPIPE ignored", "trap '' PIPE; ", ACCESS_DENIED}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The status of squash, as bash's PIPESTATUS has it, on standard output after the
    // bytes head passed on.
    const ChildResult result = run_child(
        {"/bin/bash", "-c", c.trap + "\"$0\" -o - . | head -c 100; echo \" ${PIPESTATUS[0]}\"",
         SQUASH_BINARY},
        dir.path());
    ASSERT_EQ(result.exit_status, 0) << result.err;
    EXPECT_TRUE(result.out.ends_with(" " + std::to_string(c.status) + "\n")) << result.out;
    EXPECT_EQ(result.out.substr(0, 100), clean_run_of(corpus).squash.substr(0, 100));
    const std::size_t message = result.err.find("Error ");
    if (c.status == ACCESS_DENIED) {
      EXPECT_NE(result.err.find("squash: -: Broken pipe\nError 75 at pgm-ctr: "), std::string::npos)
          << result.err;
    } else {
      EXPECT_EQ(message, std::string::npos) << "no message: " << result.err;
      EXPECT_EQ(result.err.find("squash:"), std::string::npos) << result.err;
      EXPECT_TRUE(result.err.empty() || result.err.ends_with("\n")) << result.err;
    }
    EXPECT_EQ(snapshot_of(dir.path()), before);
  }
}

// A break while a write of -o - waits on a full pipe ends the run there, by the signal,
// whether the reader then reads on or goes away: no run error, no message.
TEST(ReaderThatQuitsTest, ABreakWhileAWriteToAFullPipeWaitsEndsTheRunByTheSignal) {
  const ScopedTempDir dir;
  const samples::SampleOptions realistic{.length = 80'000};
  for (int book = 1; book <= driver::BOOK_COUNT; ++book) {
    const std::string key(driver::book_catalogue.at(static_cast<std::size_t>(book - 1)).file_key);
    write_file(dir.path() / key, samples::sample_book(book, realistic));
  }
  const Snapshot before = snapshot_of(dir.path());
  for (const bool reader_goes : {false, true}) {
    SCOPED_TRACE(reader_goes ? "the reader goes away" : "the reader reads on");
    Child child = start_child({SQUASH_BINARY, "-o", "-", "."}, dir.path());
    // The pipe is full, and nobody reads it: the run waits in its write.
    ASSERT_TRUE(wait_until_asleep(child.pid));
    ASSERT_EQ(::kill(child.pid, SIGINT), 0);
    if (reader_goes) {
      ::close(child.out);
      int ended[2];
      ASSERT_EQ(::pipe(ended), 0);
      ::close(ended[1]);
      child.out = ended[0];
    }
    const bool ended = wait_until_ended_or_stopped(child.pid);
    if (!ended) {
      ::kill(child.pid, SIGKILL);
    }
    EXPECT_TRUE(ended) << "the write still waits after the break";
    const ChildResult result = finish_child(child);
    EXPECT_EQ(result.signal, SIGINT) << result.err;
    EXPECT_EQ(result.err.find("Error"), std::string::npos) << result.err;
    EXPECT_EQ(snapshot_of(dir.path()), before);
  }
}

// -o - with standard output closed has nowhere to write: refused, nothing touched.
TEST_F(OutputTest, StandardOutputThatIsClosedIsRefused) {
  const Snapshot before = snapshot_of(dir.path());
  const ChildResult result = run({"-o", "-", "books"}, [] { ::close(STDOUT_FILENO); });
  EXPECT_EQ(result.exit_status, EXIT_USAGE);
  EXPECT_EQ(result.err, std::string("squash: -: standard output is closed\n") + TRY_HELP);
  EXPECT_EQ(snapshot_of(dir.path()), before);
}

// An output that is a book stops the run at its open, as SQUASH would, with nothing
// emptied; so does standard output sent to a book.
TEST_F(OutputTest, AnOutputThatIsABookStopsTheRunBeforeAnythingIsTouched) {
  const Snapshot before = snapshot_of(dir.path());
  const ChildResult named = run({"-o", "books/GENES", "books"});
  EXPECT_EQ(named.exit_status, FILE_SHARED);
  EXPECT_EQ(named.err, failure_lines(FILE_SHARED, STEP_OPEN_SQUASH,
                                     "squash: " + (dir.path() / "books/GENES").string() +
                                         ": it is one of the book files"));
  EXPECT_EQ(snapshot_of(dir.path()), before);

  const ChildResult redirected = run({"-o", "-", "books"}, [] {
    const int book = ::open("books/EXODU", O_WRONLY | O_APPEND);
    ::dup2(book, STDOUT_FILENO);
    ::close(book);
  });
  EXPECT_EQ(redirected.exit_status, FILE_SHARED);
  EXPECT_EQ(redirected.err,
            failure_lines(FILE_SHARED, STEP_OPEN_SQUASH, "squash: -: it is one of the book files"));
  EXPECT_EQ(snapshot_of(dir.path()), before);
}

// Books on read-only media (here a directory nobody may write, read by a user without
// rights) are converted to a file elsewhere, with every book there, or with some missing:
// a missing book gets its heading alone and is never created, so nothing in the media
// is touched.
TEST(OutputElsewhereTest, BooksInAReadOnlyDirectoryAreConvertedToAFileElsewhere) {
  for (const std::vector<std::string>& missing :
       {std::vector<std::string>{}, std::vector<std::string>{"RUTH", "JOB", "REVEL"}}) {
    SCOPED_TRACE(missing.size());
    const ScopedTempDir media;
    const ScopedTempDir home;
    std::map<std::string, std::string> corpus;
    const samples::SampleOptions every_book{.records = 20};
    for (int book = 1; book <= driver::BOOK_COUNT; ++book) {
      const std::string key(driver::book_catalogue.at(static_cast<std::size_t>(book - 1)).file_key);
      if (std::find(missing.begin(), missing.end(), key) != missing.end()) {
        continue;
      }
      corpus[key] = samples::sample_book(book, every_book);
      write_file(media.path() / key, corpus[key]);
    }
    constexpr auto READ_ONLY = fs::perms::owner_read | fs::perms::owner_exec |
                               fs::perms::group_read | fs::perms::group_exec |
                               fs::perms::others_read | fs::perms::others_exec;
    fs::permissions(media.path(), READ_ONLY);
    fs::permissions(home.path(), fs::perms::all);
    const Snapshot before = snapshot_of(media.path());
    static const ProgramCopy program(SQUASH_BINARY);
    const ChildResult result =
        run_child({program.path().string(), "-o", (home.path() / "bible.txt").string(),
                   media.path().string()},
                  home.path(), as_unprivileged_user);
    fs::permissions(media.path(), fs::perms::owner_all);
    if (result.exit_status == COULD_NOT_DROP) {
      GTEST_SKIP() << "the child could not take on an unprivileged user";
    }
    EXPECT_EQ(result.exit_status, EXIT_COMPLETE) << result.err;
    EXPECT_EQ(read_file(home.path() / "bible.txt"), clean_run_of(corpus).squash);
    EXPECT_EQ(snapshot_of(media.path()), before) << "the media are never written";
  }
}

// SQUASH that cannot be created for want of access says the way out; FILE, which the
// user named, does not.
TEST(OutputElsewhereTest, ASquashThatMayNotBeWrittenSaysHowToWriteElsewhere) {
  const ScopedTempDir media;
  fixture::write_small_corpus(media.path());
  constexpr auto READ_ONLY = fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                             fs::perms::group_exec | fs::perms::others_read |
                             fs::perms::others_exec;
  fs::permissions(media.path(), READ_ONLY);
  const Snapshot before = snapshot_of(media.path());
  static const ProgramCopy program(SQUASH_BINARY);
  const std::string file = (media.path() / "out.txt").string();
  struct Case {
    std::vector<std::string> args;
    std::string explanation;
  };
  const Case cases[] = {
      {{media.path().string()}, "squash: SQUASH: Permission denied (write elsewhere with -o FILE)"},
      {{"-o", file, media.path().string()}, "squash: " + file + ": Permission denied"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> argv{program.path().string()};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    const ChildResult result = run_child(argv, media.path(), as_unprivileged_user);
    if (result.exit_status == COULD_NOT_DROP) {
      GTEST_SKIP() << "the child could not take on an unprivileged user";
    }
    EXPECT_EQ(result.exit_status, ACCESS_DENIED);
    EXPECT_EQ(result.err, failure_lines(ACCESS_DENIED, STEP_OPEN_SQUASH, c.explanation));
    EXPECT_EQ(snapshot_of(media.path()), before);
  }
  fs::permissions(media.path(), fs::perms::owner_all);
}

}  // namespace
}  // namespace squash::app
