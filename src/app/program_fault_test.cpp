// Exhaustive fault injection through the file seam: one clean run over a small corpus
// counts and traces every platform call; then, for every call and every kind of failure,
// the run is made again with that one call failing, and its result is checked against
// what the trace says the failure must give.

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "app/failure_message.hpp"
#include "app/program.hpp"
#include "core/platform_check.hpp"
#include "driver/record_count.hpp"
#include "input/book_file.hpp"
#include "testkit/faulty_file_system.hpp"
#include "testkit/memory_file_system.hpp"
#include "testkit/progress_model.hpp"
#include "testkit/recording_console.hpp"
#include "testkit/small_corpus.hpp"
#include "testkit/squash_pieces.hpp"

namespace squash::app {
namespace {

using namespace core;
using namespace testkit;

using platform::DeviceError;
using platform::ErrorCode;

const std::string OLD_SQUASH = "an older SQUASH, longer than nothing";

void load_corpus(testkit::MemoryFileSystem& disk) {
  fixture::put_small_corpus(disk);
  disk.put_bytes("SQUASH", OLD_SQUASH);
}

std::set<std::string> names_in(const testkit::MemoryFileSystem& disk) {
  std::set<std::string> names;
  for (const auto& [name, file] : disk.files()) {
    names.insert(name);
  }
  return names;
}

// What a failure of one traced call does to the run.
enum class Role : std::uint8_t {
  fatal,              // the run stops at the call's step
  survived,           // the run goes on as if the call had not failed
  squash_first_open,  // only "file not found" is survived: SQUASH is then created
  book_first_open,    // only "file not found" is survived: the book is then created
};

struct TracedCall {
  CallRecord record;
  std::string squash_before;
  std::set<std::string> names_before;
  std::string shown_before;  // what the console showed when the call came
  std::string buffered;      // what the run had written to SQUASH but not yet handed over
  Step step = 0;
  Role role = Role::fatal;
};

// Whether the console shows the progress line of `book_key` last.
bool progress_shown_last(const std::string& shown, const std::string& book_key) {
  return shown.ends_with(progress_line(book_key) + "\n");
}

std::string heading_line_of(const std::string& book_key) {
  for (const driver::BookEntry& row : driver::book_catalogue) {
    if (row.file_key == book_key) {
      return std::string(row.heading) + "\r\n";
    }
  }
  return {};
}

// Runs the clean conversion once and gives every call with the step it belongs to. The
// step is told from what the run has done when the call comes and from what the call
// does, never from how many calls came before it: a SQUASH call before SQUASH has lost
// its old bytes belongs to the open; a book call before the book's progress line to the
// book's open; after it, a read or a positioning at a text record to the record reads,
// and any other call but the close to taking the length.
std::vector<TracedCall> trace_clean_run(std::string& squash_after) {
  testkit::MemoryFileSystem disk;
  load_corpus(disk);
  testkit::FaultyFileSystem files(disk);
  testkit::RecordingConsole console;
  std::vector<TracedCall> trace;
  files.on_call = [&](const CallRecord& record) {
    trace.push_back(
        TracedCall{record, *disk.bytes_of("SQUASH"), names_in(disk), console.shown, {}});
  };
  BreakRequest breaks;
  EXPECT_EQ(run_program(files, console, breaks), EXIT_COMPLETE);
  squash_after = *disk.bytes_of("SQUASH");

  const CleanRun pieces = clean_run_of(testkit::fixture::small_corpus());
  std::set<std::string> opened;  // the books whose first open the trace has passed
  for (std::size_t i = 0; i < trace.size(); ++i) {
    TracedCall& t = trace[i];
    const Call call = t.record.call;
    const std::string& name = t.record.name;
    if (call == Call::list_names) {
      // The listing only tells which spelling a book has: the books of the corpus are
      // under their keys.
      t.role = Role::survived;
      continue;
    }
    if (call == Call::file_id_of) {
      // A name looked up to tell whether it is SQUASH: one that cannot be looked up is
      // no file the run reads through it.
      t.step = STEP_OPEN_SQUASH;
      t.role = Role::survived;
      continue;
    }
    if (name == "SQUASH") {
      if (t.squash_before == OLD_SQUASH) {
        t.step = STEP_OPEN_SQUASH;
        t.role = call == Call::open_existing ? Role::squash_first_open : Role::fatal;
      } else if (call == Call::append) {
        t.step = pieces.location_of_byte(t.squash_before.size());
      } else if (call == Call::cut) {
        // The cut at the close, of a SQUASH that holds every line already: a refusal
        // leaves the text whole.
        t.step = STEP_CLOSE_SQUASH;
        t.role = Role::survived;
      } else {
        t.step = STEP_CLOSE_SQUASH;
      }
      continue;
    }
    if (call == Call::close) {
      t.step = STEP_CLOSE_BOOK;
      continue;
    }
    if (!progress_shown_last(t.shown_before, name)) {
      t.step = STEP_OPEN_BOOK;
      if (call == Call::open_existing && opened.insert(name).second) {
        t.role = Role::book_first_open;
      }
      continue;
    }
    // The heading line waits in the buffer from the book's progress line to its first write.
    t.buffered = heading_line_of(name);
    if (call == Call::read_at) {
      // Records are read a block at a time; a block the platform does not give is read
      // again record by record, so a single failing call costs nothing.
      t.step = STEP_READ_RECORD;
      t.role = Role::survived;
    } else {
      t.step = STEP_BOOK_LENGTH;
    }
  }
  return trace;
}

struct Expected {
  int status = EXIT_COMPLETE;
  Step step = 0;
  std::string squash;
  std::set<std::string> names;
};

struct FailureClass {
  std::string name;
  Fault::Effect effect;
  ErrorCode code = ErrorCode::access_denied;
  DeviceError device = DeviceError::general_failure;
  bool accept_all_but_one = false;  // for accept_part: n - 1 bytes, else none

  friend void PrintTo(const FailureClass& f, std::ostream* out) { *out << f.name; }
};

platform::Status status_of(const FailureClass& failure) {
  return failure.effect == Fault::Effect::device_error
             ? platform::Status::device_fault(failure.device)
             : platform::Status::refusal(failure.code);
}

std::vector<FailureClass> failure_classes() {
  std::vector<FailureClass> classes;
  for (ErrorCode code :
       {ErrorCode::no_error_reported, ErrorCode::file_not_found, ErrorCode::path_not_found,
        ErrorCode::too_many_open_files, ErrorCode::access_denied, ErrorCode::invalid_handle,
        ErrorCode::insufficient_memory, ErrorCode::invalid_drive, ErrorCode::not_same_device,
        ErrorCode::write_protected, ErrorCode::drive_not_ready, ErrorCode::general_failure,
        ErrorCode::sharing_violation, ErrorCode::lock_violation, ErrorCode::unlisted}) {
    classes.push_back(
        {"refused_" + std::to_string(static_cast<int>(code)), Fault::Effect::refuse, code});
  }
  for (int device = 0; device < 16; ++device) {
    classes.push_back({"device_" + std::to_string(device), Fault::Effect::device_error,
                       ErrorCode::access_denied, static_cast<DeviceError>(device)});
  }
  classes.push_back({"accept_none", Fault::Effect::accept_part});
  classes.push_back({"accept_all_but_one", Fault::Effect::accept_part, ErrorCode::access_denied,
                     DeviceError::general_failure, true});
  return classes;
}

const std::vector<TracedCall>& clean_trace() {
  static std::string squash_after;
  static const std::vector<TracedCall> trace = trace_clean_run(squash_after);
  return trace;
}

const std::string& clean_squash() {
  clean_trace();
  static const std::string squash = [] {
    testkit::MemoryFileSystem disk;
    load_corpus(disk);
    testkit::RecordingConsole console;
    BreakRequest breaks;
    run_program(disk, console, breaks);
    return *disk.bytes_of("SQUASH");
  }();
  return squash;
}

Expected clean_result() {
  const TracedCall& last = clean_trace().back();
  std::set<std::string> names = last.names_before;
  return Expected{EXIT_COMPLETE, 0, clean_squash(), names};
}

// What failing call `index` with `failure` must give, by the trace of the clean run.
std::optional<Expected> expected_for(std::size_t index, const FailureClass& failure) {
  const TracedCall& t = clean_trace()[index];
  const bool partial = failure.effect == Fault::Effect::accept_part;
  if (partial && t.record.call != Call::append) {
    return std::nullopt;  // this kind of failure strikes writes only
  }
  const bool not_found = !partial && run_error_for(status_of(failure)) == FILE_NOT_FOUND;
  // A first open answered "not found" creates the file, or opens it as it stands when
  // it is there after all: the run goes on as if nothing had failed.
  const bool first_open = t.role == Role::squash_first_open || t.role == Role::book_first_open;
  if ((first_open && not_found) || t.role == Role::survived) {
    return clean_result();
  }
  // A lock refused but for another program's is no lock at all: SQUASH is written unlocked.
  const bool held_elsewhere =
      failure.effect == Fault::Effect::refuse && failure.code == ErrorCode::lock_violation;
  if (t.record.call == Call::lock && failure.effect == Fault::Effect::refuse && !held_elsewhere) {
    return clean_result();
  }
  Expected expected{run_error_for(status_of(failure)), t.step, t.squash_before + t.buffered,
                    t.names_before};
  if (partial) {
    const std::size_t accepted = failure.accept_all_but_one ? t.record.size - 1 : 0;
    if (failure.accept_all_but_one && t.record.size < 2) {
      return std::nullopt;
    }
    const std::size_t kept = t.squash_before.size() + accepted;
    expected.status = DISK_FULL;
    expected.step = clean_run_of(testkit::fixture::small_corpus()).location_of_byte(kept);
    expected.squash = clean_squash().substr(0, kept);
  }
  return expected;
}

class ProgramFaultTest : public testing::TestWithParam<FailureClass> {};

TEST_P(ProgramFaultTest, EveryCallFailingGivesItsRunErrorAndKeepsWhatWasWritten) {
  const FailureClass& failure = GetParam();
  const std::size_t calls = clean_trace().size();
  ASSERT_GT(calls, 6u * driver::BOOK_COUNT) << "the corpus makes a full run";
  std::size_t cases = 0;
  for (std::size_t index = 0; index < calls; ++index) {
    const std::optional<Expected> expected = expected_for(index, failure);
    if (!expected) {
      continue;
    }
    ++cases;
    testkit::MemoryFileSystem disk;
    load_corpus(disk);
    testkit::FaultyFileSystem files(disk);
    const std::size_t accepted =
        failure.accept_all_but_one ? clean_trace()[index].record.size - 1 : 0;
    files.add(Fault{{.index = index}, failure.effect, failure.code, failure.device, accepted});
    testkit::RecordingConsole console;
    BreakRequest breaks;
    const int status = run_program(files, console, breaks);

    const std::string where =
        "call " + std::to_string(index) + " (" + clean_trace()[index].record.name + ")";
    ASSERT_EQ(files.faults_fired(), 1u) << where;
    EXPECT_EQ(status, expected->status) << where;
    EXPECT_EQ(disk.bytes_of("SQUASH"), expected->squash) << where;
    EXPECT_EQ(names_in(disk), expected->names) << where;
    EXPECT_EQ(disk.open_count(), 0u) << where;
    if (expected->status != EXIT_COMPLETE) {
      const std::string message =
          "\n" +
          failure_message_text(static_cast<RunErrorNumber>(expected->status), expected->step) + "|";
      EXPECT_TRUE(console.shown.ends_with(message)) << where << ": " << console.shown;
    }
    if (testing::Test::HasFailure()) {
      return;  // one broken call says enough
    }
  }
  EXPECT_GT(cases, 0u);
}

INSTANTIATE_TEST_SUITE_P(AllCalls, ProgramFaultTest, testing::ValuesIn(failure_classes()),
                         [](const testing::TestParamInfo<FailureClass>& param_info) {
                           return param_info.param.name;
                         });

}  // namespace
}  // namespace squash::app
