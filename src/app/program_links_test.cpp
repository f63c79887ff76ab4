// A root run in a directory that another user owns follows only its own links and
// root's: a link of that user, under SQUASH, FILE, a book, DIRECTORY or a folder on the
// way to FILE, could lead to any file of the host, to be overwritten or revealed. On the
// real host, with a real second user ("nobody") owning the directory and its links.

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "app/command_line.hpp"
#include "app/program.hpp"
#include "core/run_error.hpp"
#include "testkit/child_process.hpp"
#include "testkit/failure_lines.hpp"
#include "testkit/small_corpus.hpp"
#include "testkit/temp_dir.hpp"

namespace squash::app {
namespace {

using namespace core;
using namespace testkit;
namespace fs = std::filesystem;
using Snapshot = std::map<std::string, std::string>;

const std::string VICTIM = "root's own file\n";
const std::string NOBODYS_LINK =
    "it is a symbolic link of another user (nobody), which is never followed";
const std::string THROUGH_NOBODYS_LINK =
    "it leads through a symbolic link of another user (nobody), which is never followed";

class OtherUsersLinksTest : public testing::Test {
 protected:
  void SetUp() override {
    if (::geteuid() != 0) {
      GTEST_SKIP() << "a directory of another user's needs root to be made";
    }
    fs::create_directory(books);
    fixture::write_small_corpus(books);
    ASSERT_EQ(::chown(books.c_str(), UNPRIVILEGED_ID, UNPRIVILEGED_ID), 0);
    fs::permissions(dir.path(), fs::perms::owner_all | fs::perms::others_exec);
    write_file(victim, VICTIM);
  }
  // A symbolic link `name` to `target`, as the directory's owner made it.
  void link_of_nobody(const fs::path& name, const fs::path& target) {
    fs::remove(name);
    fs::create_symlink(target, name);
    ASSERT_EQ(::lchown(name.c_str(), UNPRIVILEGED_ID, UNPRIVILEGED_ID), 0);
  }
  ChildResult run(const std::vector<std::string>& args) {
    std::vector<std::string> argv{SQUASH_BINARY};
    argv.insert(argv.end(), args.begin(), args.end());
    return run_child(argv, dir.path());
  }

  ScopedTempDir dir;
  ScopedTempDir roots;  // root's own files, out of the user's reach
  fs::path books = dir.path() / "books";
  fs::path victim = roots.path() / "important";
};

TEST_F(OtherUsersLinksTest, ALinkOfAnotherUserStopsTheRunAtItsOpenWithNothingTouched) {
  struct Case {
    std::string name;
    std::string link;  // under the books' directory
    bool to_a_folder;  // the link leads to root's folder rather than root's file
    std::vector<std::string> args;
    std::string shown;  // the file the explanation names
    Step step;
    std::string words;
    std::string squash;  // what SQUASH holds afterwards, if the run makes one
  };
  const std::string out = (books / "sub" / "out.txt").string();
  const Case cases[] = {
      {"SQUASH", "SQUASH", false, {"books"}, "SQUASH", STEP_OPEN_SQUASH, NOBODYS_LINK, ""},
      {"-o FILE",
       "out.txt",
       false,
       {"-o", (books / "out.txt").string(), "books"},
       (books / "out.txt").string(),
       STEP_OPEN_SQUASH,
       NOBODYS_LINK,
       ""},
      {"a folder on the way to FILE",
       "sub",
       true,
       {"-o", out, "books"},
       out,
       STEP_OPEN_SQUASH,
       THROUGH_NOBODYS_LINK,
       ""},
      {"a book", "GENES", false, {"books"}, "GENES", STEP_OPEN_BOOK, NOBODYS_LINK, ""},
      {"a later book",
       "LEVIT",
       false,
       {"books"},
       "LEVIT",
       STEP_OPEN_BOOK,
       NOBODYS_LINK,
       fixture::small_corpus_squash_before("LEVIT")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    fs::remove(books / "SQUASH");
    link_of_nobody(books / c.link, c.to_a_folder ? roots.path() : victim);
    Snapshot expected = snapshot_of(books);
    const Snapshot roots_before = snapshot_of(roots.path());
    const ChildResult result = run(c.args);
    EXPECT_EQ(result.exit_status, ACCESS_DENIED) << result.err;
    EXPECT_TRUE(result.err.ends_with(
        failure_lines(ACCESS_DENIED, c.step, "squash: " + c.shown + ": " + c.words)))
        << result.err;
    EXPECT_EQ(snapshot_of(roots.path()), roots_before) << "root's files as they were";
    if (c.step == STEP_OPEN_BOOK) {
      // The books before it converted, the missing ones made, as in any run.
      const std::size_t done = fixture::book_index(c.link);
      for (std::size_t before = 0; before < done; ++before) {
        expected.try_emplace(std::string(driver::book_catalogue.at(before).file_key), "");
      }
      expected["SQUASH"] = c.squash;
    }
    EXPECT_EQ(snapshot_of(books), expected);
    if (!fs::is_symlink(books / "SQUASH")) {
      EXPECT_EQ(read_file(books / "SQUASH").value_or("").find(VICTIM), std::string::npos)
          << "root's file revealed";
    }
  }
}

TEST_F(OtherUsersLinksTest, ADirectoryThatIsALinkOfAnotherUserIsAUsageError) {
  fs::create_directory(roots.path() / "books");
  fixture::write_small_corpus(roots.path() / "books");
  link_of_nobody(books / "elsewhere", roots.path() / "books");
  const Snapshot before = snapshot_of(roots.path());
  for (const std::string& operand :
       {std::string("books/elsewhere"), std::string("books/elsewhere/")}) {
    SCOPED_TRACE(operand);
    const ChildResult result = run({operand});
    EXPECT_EQ(result.exit_status, EXIT_USAGE);
    EXPECT_EQ(result.err,
              "squash: cannot enter '" + operand + "': " + NOBODYS_LINK + "\n" + TRY_HELP);
    EXPECT_EQ(snapshot_of(roots.path()), before);
  }
}

// Links of the user who runs squash, and of root, are followed as ever: a book kept
// elsewhere, SQUASH sent to a device, DIRECTORY and FILE's folders through a link.
TEST_F(OtherUsersLinksTest, OwnLinksAndRootsAreFollowed) {
  const fs::path kept = roots.path() / "genesis";
  write_file(kept, fixture::small_corpus().at("GENES"));
  fs::remove(books / "GENES");
  fs::create_symlink(kept, books / "GENES");
  fs::create_symlink("/dev/null", books / "SQUASH");
  fs::create_symlink(books, roots.path() / "via");
  const ChildResult converted = run({(roots.path() / "via").string()});
  EXPECT_EQ(converted.exit_status, EXIT_COMPLETE) << converted.err;
  EXPECT_TRUE(fs::is_symlink(books / "SQUASH"));
  const fs::path out = roots.path() / "via" / "out.txt";
  const ChildResult to_file = run({"-o", out.string(), "books"});
  EXPECT_EQ(to_file.exit_status, EXIT_COMPLETE) << to_file.err;
  EXPECT_EQ(read_file(books / "out.txt"), fixture::small_corpus_squash());
}

}  // namespace
}  // namespace squash::app
