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
#include "testkit/disk_room.hpp"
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
    EXPECT_EQ(result.err, std::string("squash: cannot enter '")
                              .append(operand)
                              .append("': ")
                              .append(NOBODYS_LINK)
                              .append("\n")
                              .append(TRY_HELP));
    EXPECT_EQ(snapshot_of(roots.path()), before);
  }
}

// Another user's link to the run's own standard output is refused as any of that user's
// links is: only the runner's own and root's lead there (/dev/stdout is root's).
TEST_F(OtherUsersLinksTest, AnotherUsersLinkToStandardOutputIsRefused) {
  link_of_nobody(books / "out.txt", "/dev/stdout");
  const std::string out = (books / "out.txt").string();
  const ChildResult result = run({"-o", out, "books"});
  EXPECT_EQ(result.exit_status, ACCESS_DENIED) << result.err;
  EXPECT_EQ(result.err,
            failure_lines(ACCESS_DENIED, STEP_OPEN_SQUASH, "squash: " + out + ": " + NOBODYS_LINK));
  EXPECT_EQ(result.out, "") << "nothing went to standard output";
}

// A link of another user to a file in a folder only root may read tells nothing of that
// file: not its length, by the room the run sets aside for SQUASH while it runs (held
// here at the second book's progress line, with the link the third book).
TEST_F(OtherUsersLinksTest, NothingIsLearnedOfAFileThroughARefusedLink) {
  const fs::path hidden_folder = roots.path() / "root-only";
  fs::create_directory(hidden_folder);
  fs::permissions(hidden_folder, fs::perms::owner_all);
  const fs::path hidden = hidden_folder / "hidden.bin";
  write_file(hidden, std::string(2'000'000, 'h'));
  link_of_nobody(books / "LEVIT", hidden);
  std::int64_t trusted = 0;  // what the books before the link hold
  for (const char* name : {"GENES", "EXODU"}) {
    trusted += static_cast<std::int64_t>(fs::file_size(books / name));
  }
  const Child child =
      start_child({SQUASH_BINARY, "books"}, dir.path(), {}, fixture::progress_lines(1).size());
  ASSERT_TRUE(wait_until_error_pipe_full(child));
  constexpr std::int64_t PAGE = 4096;
  const std::int64_t allocated = allocated_bytes(books / "SQUASH");
  const ChildResult result = finish_child(child);
  EXPECT_LE(allocated, 4 * trusted + PAGE) << "SQUASH's room told the hidden file's length";
  EXPECT_EQ(result.exit_status, ACCESS_DENIED) << result.err;
}

// fs.protected_hardlinks set to 0 for as long as it lives, as some systems and containers
// have it, so that another user may hard-link a file it does not own; put back at the end.
class HardLinksOfAnyFile {
 public:
  HardLinksOfAnyFile() : before_(read_file(SETTING).value_or("")) {
    write_file(SETTING, "0\n");
    set_ = read_file(SETTING) == "0\n";
  }
  HardLinksOfAnyFile(const HardLinksOfAnyFile&) = delete;
  HardLinksOfAnyFile& operator=(const HardLinksOfAnyFile&) = delete;
  ~HardLinksOfAnyFile() {
    if (!before_.empty()) {
      write_file(SETTING, before_);
    }
  }
  bool set() const { return set_; }

 private:
  static constexpr const char* SETTING = "/proc/sys/fs/protected_hardlinks";
  std::string before_;
  bool set_ = false;
};

const std::string HARD_LINK =
    "it is one of 2 names of a file (hard links), in a directory that another user may "
    "write, and is never opened by one";

// A hard link carries no owner of its own: another user who hard-links root's file into
// its directory, or anyone into a directory all may write, would have root's run write
// or reveal root's file. Such a name is refused; the directory owner's own hard-linked
// books in a directory only it may write still convert.
TEST_F(OtherUsersLinksTest, AHardLinkInADirectoryOthersMayWriteIsNeitherWrittenNorRead) {
  const fs::path roots_link = roots.path() / "link-to-important";
  fs::create_symlink(victim, roots_link);
  fs::permissions(roots.path(), fs::perms::owner_all | fs::perms::others_exec);
  fs::permissions(victim, fs::perms::owner_read | fs::perms::owner_write);
  struct Case {
    std::string name;
    fs::path target;  // root's file (or link) that the name is a second name of
    std::string link;
    std::vector<std::string> args;
    std::string shown;
    Step step;
  };
  const Case cases[] = {
      {"SQUASH", victim, "SQUASH", {"books"}, "SQUASH", STEP_OPEN_SQUASH},
      {"-o FILE",
       victim,
       "out.txt",
       {"-o", (books / "out.txt").string(), "books"},
       (books / "out.txt").string(),
       STEP_OPEN_SQUASH},
      {"a book", victim, "GENES", {"books"}, "GENES", STEP_OPEN_BOOK},
      {"root's symbolic link as SQUASH",
       roots_link,
       "SQUASH",
       {"books"},
       "SQUASH",
       STEP_OPEN_SQUASH},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(books);  // with the names the case before made
    SetUp();
    fs::remove(books / c.link);
    {
      const HardLinksOfAnyFile any_file;
      if (!any_file.set()) {
        GTEST_SKIP() << "fs.protected_hardlinks cannot be set here";
      }
      const ChildResult made =
          run_child({"/bin/ln", "-P", c.target.string(), (books / c.link).string()}, books,
                    as_unprivileged_user);
      ASSERT_EQ(made.exit_status, 0) << "the user makes the link: " << made.err;
    }
    const Snapshot roots_before = snapshot_of(roots.path());
    const ChildResult result = run(c.args);
    EXPECT_EQ(result.exit_status, ACCESS_DENIED) << result.err;
    EXPECT_TRUE(result.err.ends_with(
        failure_lines(ACCESS_DENIED, c.step, "squash: " + c.shown + ": " + HARD_LINK)))
        << result.err;
    EXPECT_EQ(snapshot_of(roots.path()), roots_before) << "root's files as they were";
    EXPECT_EQ(read_file(victim), VICTIM);
    for (const fs::path& written : {books / "SQUASH", books / "out.txt"}) {
      if (fs::exists(written) && !fs::equivalent(written, victim)) {
        EXPECT_EQ(read_file(written).value_or("").find(VICTIM), std::string::npos)
            << "root's file revealed in " << written;
      }
    }
  }
}

TEST_F(OtherUsersLinksTest, AHardLinkInADirectoryAllMayWriteIsRefusedEvenTheRunnersOwn) {
  fs::permissions(books, fs::perms::all | fs::perms::sticky_bit);
  ASSERT_EQ(::chown(books.c_str(), 0, 0), 0) << "root's own directory, as /tmp is";
  fs::create_hard_link(victim, books / "SQUASH");
  const ChildResult result = run({"books"});
  EXPECT_EQ(result.exit_status, ACCESS_DENIED) << result.err;
  EXPECT_EQ(result.err,
            failure_lines(ACCESS_DENIED, STEP_OPEN_SQUASH, "squash: SQUASH: " + HARD_LINK));
  EXPECT_EQ(read_file(victim), VICTIM);
}

TEST_F(OtherUsersLinksTest, TheDirectoryOwnersOwnHardLinkedBooksConvert) {
  for (const auto& entry : fs::directory_iterator(books)) {
    ASSERT_EQ(::chown(entry.path().c_str(), UNPRIVILEGED_ID, UNPRIVILEGED_ID), 0);
  }
  fs::create_hard_link(books / "GENES", books / "genesis-kept");
  const ChildResult result = run({"books"});
  EXPECT_EQ(result.exit_status, EXIT_COMPLETE) << result.err;
  EXPECT_EQ(read_file(books / "SQUASH"), fixture::small_corpus_squash());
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
