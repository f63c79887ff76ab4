#pragma once
// What the host says about a running process of the test's own: whether it sleeps in a
// call that waits, which signals it catches, and whether it has a controlling terminal.
// Read from /proc, so that a test can wait for a known point instead of a while.

#include <sys/types.h>

#include <csignal>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "testkit/temp_dir.hpp"
#include "testkit/waiting.hpp"

namespace squash::testkit {

// The fields of /proc/PID/stat after the command's name; empty when the process is gone.
inline std::vector<std::string> stat_fields_of(pid_t pid) {
  const std::string stat = read_file("/proc/" + std::to_string(pid) + "/stat").value_or("");
  const std::size_t name_end = stat.rfind(')');
  std::vector<std::string> fields;
  if (name_end == std::string::npos) {
    return fields;
  }
  std::istringstream rest(stat.substr(name_end + 1));
  for (std::string field; rest >> field;) {
    fields.push_back(field);
  }
  return fields;
}

// The process's state letter: 'R' running, 'S' asleep in a call that waits, 'T' stopped,
// and so on; '?' when it is gone.
inline char process_state(pid_t pid) {
  const std::vector<std::string> fields = stat_fields_of(pid);
  return fields.empty() || fields[0].empty() ? '?' : fields[0][0];
}

// Waits until the process sleeps in a call that waits for something outside it; false
// after a generous while.
inline bool wait_until_asleep(pid_t pid) {
  return wait_until([pid] { return process_state(pid) == 'S'; }, std::chrono::milliseconds(1));
}

// Waits until the process sleeps in the system call `number` (SYS_openat, say), as
// /proc/PID/syscall tells; false after a generous while.
inline bool wait_until_in_call(pid_t pid, long number) {
  const std::string path = "/proc/" + std::to_string(pid) + "/syscall";
  return wait_until(
      [&] {
        std::ifstream file(path);
        long in_call = -1;
        return file >> in_call && in_call == number && process_state(pid) == 'S';
      },
      std::chrono::milliseconds(1));
}

// Waits until the child `pid` has ended, or stopped, and is yet to be waited for: a
// bounded wait before waitpid(2), so that a run that hangs fails the test instead of
// holding it. False after a generous while.
inline bool wait_until_ended_or_stopped(pid_t pid) {
  return wait_until(
      [pid] {
        const char state = process_state(pid);
        return state == 'Z' || state == 'T';
      },
      std::chrono::milliseconds(1));
}

// The device number of the process's controlling terminal; 0 when it has none.
inline long controlling_terminal_of(pid_t pid) {
  constexpr std::size_t TTY_FIELD = 4;  // after the state, the parent, the group, the session
  const std::vector<std::string> fields = stat_fields_of(pid);
  return fields.size() > TTY_FIELD ? std::stol(fields[TTY_FIELD]) : -1;
}

// Whether `signal` is in the signal set `set` (SigPnd, ShdPnd, SigCgt, ...) that
// /proc/PID/status shows for the process `pid`.
inline bool in_signal_set(pid_t pid, const std::string& set, int signal) {
  std::istringstream status(read_file("/proc/" + std::to_string(pid) + "/status").value_or(""));
  for (std::string line; std::getline(status, line);) {
    if (line.starts_with(set + ":")) {
      const std::uint64_t members = std::stoull(line.substr(set.size() + 1), nullptr, 16);
      return ((members >> (signal - 1)) & 1U) != 0;
    }
  }
  return false;
}

// Whether `signal` waits to be delivered to the process `pid`, to one of its threads or to
// the process as a whole.
inline bool signal_pending_for(pid_t pid, int signal) {
  return in_signal_set(pid, "SigPnd", signal) || in_signal_set(pid, "ShdPnd", signal);
}

// Waits until `signal`, sent to the process `pid`, has been delivered to it: the call it
// waited in has been interrupted for the handler. False after a generous while.
inline bool wait_until_delivered(pid_t pid, int signal) {
  return wait_until([=] { return !signal_pending_for(pid, signal); }, std::chrono::milliseconds(1));
}

// Whether the process `pid` runs `program` and catches `signal` with a handler of its own.
inline bool runs_and_catches(pid_t pid, const std::filesystem::path& program, int signal) {
  const std::string proc = "/proc/" + std::to_string(pid);
  std::error_code ignored;
  if (!std::filesystem::equivalent(std::filesystem::read_symlink(proc + "/exe", ignored), program,
                                   ignored)) {
    return false;
  }
  return in_signal_set(pid, "SigCgt", signal);
}

// Waits until the process `pid` runs `program` with its handler for `signal` in place;
// false after a generous while.
inline bool wait_until_catching(pid_t pid, const std::filesystem::path& program, int signal) {
  return wait_until([&] { return runs_and_catches(pid, program, signal); },
                    std::chrono::milliseconds(1));
}

}  // namespace squash::testkit
