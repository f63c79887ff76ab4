// The built program on book files under the spellings they reach a Linux machine with
// (lower case from a CD-ROM or an archive, mixed case), and on directories that hold no
// book at all. Every file of the directory is compared before and after.

#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <utility>

#include "app/command_line.hpp"
#include "app/program.hpp"
#include "driver/book_names.hpp"
#include "driver/catalogue.hpp"
#include "platform/posix/posix_file_system.hpp"
#include "testkit/child_process.hpp"
#include "testkit/faulty_file_system.hpp"
#include "testkit/recording_console.hpp"
#include "testkit/small_corpus.hpp"
#include "testkit/temp_dir.hpp"

namespace squash::app {
namespace {

using namespace core;
using namespace testkit;
namespace fs = std::filesystem;
using Snapshot = std::map<std::string, std::string>;

std::string lower_case(std::string name) {
  for (char& c : name) {
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  return name;
}

// Every second letter in lower case: Genes -> GeNeS.
std::string mixed_case(std::string name) {
  for (std::size_t i = 1; i < name.size(); i += 2) {
    name[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(name[i])));
  }
  return name;
}

class BookNamesTest : public testing::Test {
 protected:
  // The small corpus, each book under `spell` of its key.
  void write_corpus_as(const std::function<std::string(std::string)>& spell) {
    for (const auto& [key, bytes] : fixture::small_corpus()) {
      write_file(dir.path() / spell(key), bytes);
    }
  }
  ChildResult run(const std::vector<std::string>& args = {}) {
    std::vector<std::string> argv{SQUASH_BINARY};
    argv.insert(argv.end(), args.begin(), args.end());
    return run_child(argv, dir.path());
  }
  // What a complete run leaves: every file as it was, an empty file under its key for
  // every book that had no file under any spelling, and SQUASH.
  Snapshot after_complete_run(Snapshot before,
                              const std::function<std::string(std::string)>& spell) {
    const auto corpus = fixture::small_corpus();
    for (const driver::BookEntry& row : driver::book_catalogue) {
      const std::string key(row.file_key);
      if (!corpus.contains(key)) {
        before.try_emplace(key, "");
      } else {
        EXPECT_TRUE(before.contains(spell(key)));
      }
    }
    before["SQUASH"] = fixture::small_corpus_squash();
    return before;
  }

  ScopedTempDir dir;
};

TEST_F(BookNamesTest, BooksUnderAnySpellingOfTheirKeysAreConverted) {
  struct Case {
    std::string name;
    std::function<std::string(std::string)> spell;
  };
  const Case cases[] = {
      {"lower case, as a CD-ROM shows them", lower_case},
      {"mixed case", mixed_case},
      {"as an ISO 9660 disc names them, with a version",
       [](const std::string& key) { return key + ".;1"; }},
      {"with a version and no dot", [](const std::string& key) { return key + ";12"; }},
      {"in lower case with the dot of no extension",
       [](const std::string& key) { return lower_case(key) + "."; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const fs::directory_entry& entry : fs::directory_iterator(dir.path())) {
      fs::remove(entry.path());
    }
    write_corpus_as(c.spell);
    const Snapshot before = snapshot_of(dir.path());
    const ChildResult result = run();
    EXPECT_EQ(result.exit_status, EXIT_COMPLETE) << result.err;
    EXPECT_EQ(result.err, fixture::all_progress_lines());
    EXPECT_EQ(snapshot_of(dir.path()), after_complete_run(before, c.spell))
        << "the books read under their own names, no empty file beside them";
  }
}

// The entry named exactly by the key is the book, whatever other spellings stand beside
// it; a file named "squash" is never taken for SQUASH.
TEST_F(BookNamesTest, TheExactNameWinsAndSquashKeepsItsOwnName) {
  fixture::write_small_corpus(dir.path());
  write_file(dir.path() / "genes", "not the book: another spelling beside the exact name");
  write_file(dir.path() / "squash", "perhaps the program itself");
  Snapshot before = snapshot_of(dir.path());
  const ChildResult result = run();
  EXPECT_EQ(result.exit_status, EXIT_COMPLETE) << result.err;
  EXPECT_EQ(snapshot_of(dir.path()),
            after_complete_run(before, [](std::string key) { return key; }));
}

// Two spellings of one book and no exact name: neither is taken, the run stops at that
// book's open with run error 64 (a name that names no one file), and no file is created
// for it.
// A real rename between the listing and the open, on the host's own files: the book is
// looked up again by its key and converted under its new name, and nothing is created
// under the spelling the listing found.
TEST_F(BookNamesTest, ABookRenamedOnTheDiskAfterTheListingIsConverted) {
  write_corpus_as(lower_case);
  const Snapshot listed = snapshot_of(dir.path());
  platform::PosixFileSystem host;
  FaultyFileSystem files{host};
  bool renamed = false;
  files.on_call = [&](const CallRecord& call) {
    if (call.call == Call::open_existing && call.name == "genes" && !renamed) {
      fs::rename(dir.path() / "genes", dir.path() / "GENES");
      renamed = true;
    }
  };
  RecordingConsole console;
  BreakRequest breaks;
  EXPECT_EQ(run_program(files, console, breaks), EXIT_COMPLETE) << console.shown;
  ASSERT_TRUE(renamed);
  Snapshot expected = after_complete_run(listed, lower_case);
  expected.erase("genes");
  expected["GENES"] = fixture::small_corpus().at("GENES");
  EXPECT_EQ(snapshot_of(dir.path()), expected);
}

// Renamed after the listing into two other spellings, none of them the key: no one file is
// the book, so the run stops at its open with 64, and nothing is created under the key.
// Renamed into one other spelling that is then refused: the failure names the spelling
// the book was found under at the second look.
TEST_F(BookNamesTest, ABookRenamedAfterTheListingIsLookedUpAgainByTheRules) {
  struct Case {
    std::string name;
    std::vector<std::string> renamed_to;  // genes becomes the first; copies under the rest
    bool refuse_the_new_name;
    RunErrorNumber status;
    std::string explanation;  // the line above the failure message
  };
  const Case cases[] = {
      {"into two other spellings", {"Genes", "gEnes"}, false, BAD_FILE_NAME, ""},
      {"into one, then refused", {"Genes"}, true, ACCESS_DENIED, "squash: Genes: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const fs::directory_entry& entry : fs::directory_iterator(dir.path())) {
      fs::remove(entry.path());
    }
    write_corpus_as(lower_case);
    platform::PosixFileSystem host;
    FaultyFileSystem files{host};
    if (c.refuse_the_new_name) {
      files.add(Fault::refuse({.call = Call::open_existing, .name = c.renamed_to[0]},
                              ErrorCode::access_denied));
    }
    bool renamed = false;
    files.on_call = [&](const CallRecord& call) {
      if (call.call == Call::open_existing && call.name == "genes" && !renamed) {
        fs::rename(dir.path() / "genes", dir.path() / c.renamed_to[0]);
        for (std::size_t i = 1; i < c.renamed_to.size(); ++i) {
          fs::copy_file(dir.path() / c.renamed_to[0], dir.path() / c.renamed_to[i]);
        }
        renamed = true;
      }
    };
    RecordingConsole console;
    BreakRequest breaks;
    EXPECT_EQ(run_program(files, console, breaks), c.status) << console.shown;
    ASSERT_TRUE(renamed);
    EXPECT_NE(console.shown.find(failure_message_text(c.status, STEP_OPEN_BOOK)), std::string::npos)
        << console.shown;
    EXPECT_NE(console.shown.find(c.explanation), std::string::npos) << console.shown;
    EXPECT_FALSE(fs::exists(dir.path() / "GENES")) << "nothing is created under the key";
  }
}

TEST_F(BookNamesTest, TwoSpellingsOfOneBookAndNoExactNameStopTheRunAtItsOpen) {
  const std::pair<std::string, std::string> spellings[] = {{"levit", "Levit"},
                                                           {"LEVIT.;1", "levit"}};
  for (const auto& [one, other] : spellings) {
    SCOPED_TRACE(std::string(one).append(" beside ").append(other));
    for (const fs::directory_entry& entry : fs::directory_iterator(dir.path())) {
      fs::remove(entry.path());
    }
    fixture::write_small_corpus(dir.path());
    const std::string levit = read_file(dir.path() / "LEVIT").value();
    fs::remove(dir.path() / "LEVIT");
    write_file(dir.path() / one, levit);
    write_file(dir.path() / other, levit);
    const Snapshot before = snapshot_of(dir.path());
    const ChildResult result = run();
    EXPECT_EQ(result.exit_status, BAD_FILE_NAME);
    EXPECT_EQ(result.err, fixture::progress_lines(2) +
                              failure_lines(BAD_FILE_NAME, STEP_OPEN_BOOK,
                                            "squash: LEVIT: two files are spellings of its name in "
                                            "other cases, and none is the name itself"));
    Snapshot expected = before;
    expected["SQUASH"] = fixture::small_corpus_squash_before("LEVIT");
    EXPECT_EQ(snapshot_of(dir.path()), expected) << "no LEVIT made, no spelling touched";
  }
}

// What an ISO 9660 disc adds to a name with no extension (a version, the dot) is read as
// the disc's system reads it; any other ending makes another name.
TEST(BookSpellingTest, ANameIsASpellingOfAKeyInAnyCaseAndAsADiscNamesIt) {
  struct Case {
    const char* name;
    bool spelling;
  };
  const Case cases[] = {
      {"GENES", true},     {"genes", true},    {"GeNeS", true},          {"GENES.;1", true},
      {"genes.;1", true},  {"GENES;1", true},  {"GENES.", true},         {"GENES.;32767", true},
      {"1cori.;2", true},  {"GENES.;", false}, {"GENES;", false},        {"GENES.TXT", false},
      {"GENES;1a", false}, {"GENES..", false}, {"GENES.;123456", false}, {"GENES;1.", false},
      {"GENE", false},     {".;1", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(driver::is_spelling_of_a_key(c.name), c.spelling) << c.name;
  }
}

// A directory with none of the books under any spelling (an empty one, a home
// directory) is refused before anything is opened: one line that names it and points
// to --list, status 2, nothing created.
TEST_F(BookNamesTest, ADirectoryWithNoBookIsRefusedAndLeftAsItWas) {
  struct Case {
    std::string name;
    std::function<void(const fs::path&)> fill;
  };
  const Case cases[] = {
      {"an empty directory", [](const fs::path&) {}},
      {"a home directory",
       [](const fs::path& home) {
         write_file(home / ".bashrc", "alias ll='ls -l'\n");
         write_file(home / "notes.txt", "GENES is the first book\n");
         write_file(home / "GENESIS", "a name longer than any key");
         fs::create_directory(home / "Documents");
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ScopedTempDir home;
    c.fill(home.path());
    const Snapshot before = snapshot_of(home.path());
    const ChildResult in_it = run_child({SQUASH_BINARY}, home.path());
    EXPECT_EQ(in_it.exit_status, EXIT_USAGE);
    EXPECT_EQ(in_it.err, "squash: no book file in '" + home.path().string() +
                             "' (see 'squash --list' for their names)\n");
    const ChildResult named = run_child({SQUASH_BINARY, home.path().string()}, dir.path());
    EXPECT_EQ(named.exit_status, EXIT_USAGE);
    EXPECT_EQ(named.err, "squash: no book file in '" + home.path().string() +
                             "' (see 'squash --list' for their names)\n");
    EXPECT_EQ(snapshot_of(home.path()), before) << "nothing touched";
  }
}

}  // namespace
}  // namespace squash::app
