// Times squash against its floors, every ratio in one run:
//
//   copy-floor-bench SQUASH_BINARY IO_FLOOR_BINARY [ROUNDS]
//
// - the I/O floor (io-floor: the books read in 128 KiB blocks, as many bytes as SQUASH
//   holds written in 256 KiB writes) and the copy floor (cat of the 66 books into one
//   file), warm, on three corpora: tiny (66 books of one record), realistic (66 x 80,000
//   bytes, the size of a whole real text) and the largest valid (66 x 2,621,399 bytes);
// - the largest with the books out of the page cache (posix_fadvise, checked with
//   mincore), against the cold read floor (cat of the books to /dev/null) and the I/O
//   floor, which writes as much as SQUASH holds too, what earlier runs wrote synced to
//   the disk first;
// - realistic on a terminal (a tmux pane of its own) against the same run with standard
//   error to a file, timed inside the pane;
// - the largest with --from=CP437 against without, as it is (ASCII) and with an accented
//   letter in every record;
// - the system calls of a tiny run and of its I/O floor (strace -f -c, the loader's
//   included), the peak resident memory per corpus, and callgrind's instructions per
//   input byte on the largest (where strace and valgrind are installed).
//
// The programs of a comparison run in turn, in a shuffled order, ROUNDS times; each
// ratio is the median of the rounds' ratios, with the middle half of them (25th-75th
// percentile) as its spread.

#include <fcntl.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "driver/catalogue.hpp"
#include "samples/sample_books.hpp"
#include "testkit/page_cache.hpp"

namespace {

namespace fs = std::filesystem;

constexpr std::int64_t TINY_LENGTH = 80;
constexpr std::int64_t REALISTIC_LENGTH = 80'000;
constexpr std::int64_t LARGEST_LENGTH = 2'621'399;
constexpr std::size_t RECORD = 80;
constexpr std::size_t ACCENT_AT = 40;  // the byte of each record the accent goes into
constexpr char CP437_E_ACUTE = '\x82';

// Where a child's standard error goes.
enum class ErrorTo { null, file, inherited };

// The file that ErrorTo::file sends standard error to.
std::string progress_log = "/dev/null";

struct Timing {
  double seconds;
  long peak_kib;  // peak resident memory of the child
};

// Runs `argv` in `dir` with standard output to `out` (or /dev/null) and standard error
// as `err` says; with ErrorTo::null and ErrorTo::file the child has no controlling
// terminal, so that the time is the program's and not a terminal's.
Timing run(const std::vector<std::string>& argv, const fs::path& dir, const char* out,
           ErrorTo err = ErrorTo::null) {
  std::vector<char*> args;
  for (const std::string& arg : argv) {
    args.push_back(const_cast<char*>(arg.c_str()));
  }
  args.push_back(nullptr);
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = ::fork();
  if (pid == 0) {
    if (err != ErrorTo::inherited) {
      ::setsid();
    }
    const int sink = ::open("/dev/null", O_WRONLY);
    const int target = out != nullptr ? ::open(out, O_WRONLY | O_CREAT | O_TRUNC, 0644) : sink;
    if (sink < 0 || target < 0 || ::chdir(dir.c_str()) != 0) {
      ::_exit(127);
    }
    ::dup2(target, STDOUT_FILENO);
    if (err == ErrorTo::null) {
      ::dup2(sink, STDERR_FILENO);
    } else if (err == ErrorTo::file) {
      const int log = ::open(progress_log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      ::dup2(log, STDERR_FILENO);
    }
    ::execv(args[0], args.data());
    ::_exit(127);
  }
  int status = 0;
  rusage usage{};
  ::wait4(pid, &status, 0, &usage);
  const auto end = std::chrono::steady_clock::now();
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "%s failed\n", argv[0].c_str());
    std::exit(1);
  }
  return {std::chrono::duration<double>(end - start).count(), usage.ru_maxrss};
}

double percentile(std::vector<double> values, double at) {
  std::sort(values.begin(), values.end());
  const double place = at * static_cast<double>(values.size() - 1);
  const auto below = static_cast<std::size_t>(place);
  const std::size_t above = std::min(below + 1, values.size() - 1);
  return values[below] + (values[above] - values[below]) * (place - static_cast<double>(below));
}

// The times of two programs run in turn, round by round.
struct Pairs {
  std::vector<double> first;
  std::vector<double> second;
};

void print_ratio(const char* name, const Pairs& pairs, const char* goal) {
  std::vector<double> ratios;
  for (std::size_t i = 0; i < pairs.first.size(); ++i) {
    ratios.push_back(pairs.first[i] / pairs.second[i]);
  }
  std::printf("%-44s %5.2f  [%4.2f-%4.2f]  %8.2f ms / %8.2f ms  %s\n", name,
              percentile(ratios, 0.5), percentile(ratios, 0.25), percentile(ratios, 0.75),
              percentile(pairs.first, 0.5) * 1000, percentile(pairs.second, 0.5) * 1000, goal);
}

std::vector<std::string> book_keys() {
  std::vector<std::string> keys;
  for (const squash::driver::BookEntry& row : squash::driver::book_catalogue) {
    keys.emplace_back(row.file_key);
  }
  return keys;
}

void write_corpus(const fs::path& dir, std::int64_t length) {
  fs::create_directories(dir);
  int index = 0;
  for (const std::string& key : book_keys()) {
    const std::string bytes =
        squash::samples::sample_book(++index, squash::samples::SampleOptions{.length = length});
    std::ofstream(dir / key, std::ios::binary)
        .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }
}

// The books of `from` again in `to`, with byte 40 of every record a CP437 letter of two
// UTF-8 bytes (0x82, e acute), so that no line of the conversion is plain ASCII.
void write_accented_copy(const fs::path& from, const fs::path& to) {
  fs::create_directories(to);
  for (const std::string& key : book_keys()) {
    std::ifstream in(from / key, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    for (std::size_t at = ACCENT_AT; at < bytes.size(); at += RECORD) {
      bytes[at] = CP437_E_ACUTE;
    }
    std::ofstream(to / key, std::ios::binary)
        .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }
}

// Evicts every book of `dir`; fails the benchmark when one stays cached.
void evict_books(const fs::path& dir) {
  for (const std::string& key : book_keys()) {
    if (const std::size_t stayed = squash::testkit::evict_from_cache(dir / key); stayed > 0) {
      std::fprintf(stderr, "%zu pages of %s stayed in the page cache\n", stayed, key.c_str());
      std::exit(1);
    }
  }
}

struct Programs {
  std::string squash;
  std::string io_floor;
  // The peers a user would pick instead, where given: the conversion in plain C
  // (bench/peer_squash.c, built) and as a Python script (bench/peer_squash.py).
  std::string peer_c;
  std::string peer_script;
};

// Whether the files `a` and `b` hold the same bytes.
bool same_bytes(const fs::path& a, const fs::path& b) {
  std::ifstream first(a, std::ios::binary);
  std::ifstream second(b, std::ios::binary);
  const std::string one((std::istreambuf_iterator<char>(first)), std::istreambuf_iterator<char>());
  const std::string other((std::istreambuf_iterator<char>(second)),
                          std::istreambuf_iterator<char>());
  return one == other;
}

std::vector<std::string> cat_of_books() {
  std::vector<std::string> args{"/bin/cat"};
  for (const std::string& key : book_keys()) {
    args.push_back(key);
  }
  return args;
}

std::vector<std::string> io_floor_of(const Programs& programs, const fs::path& dir) {
  std::vector<std::string> args{programs.io_floor, "FLOOR",
                                std::to_string(fs::file_size(dir / "SQUASH"))};
  for (const std::string& key : book_keys()) {
    args.push_back(key);
  }
  return args;
}

struct WarmResult {
  Pairs against_floor;
  Pairs against_copy;
  long peak_kib = 0;
};

// squash, cat into one file and io-floor in turn, in a shuffled order, ROUNDS times.
WarmResult measure_warm(const Programs& programs, const fs::path& dir, int rounds,
                        std::mt19937& shuffle) {
  const std::string copy = (dir / "COPY").string();
  run({programs.squash}, dir, nullptr);  // SQUASH's length, for the floor; and the cache warm
  const std::vector<std::string> floor = io_floor_of(programs, dir);
  const std::vector<std::string> cat = cat_of_books();
  run(cat, dir, copy.c_str());
  run(floor, dir, nullptr);
  WarmResult result;
  for (int round = 0; round < rounds; ++round) {
    std::array<int, 3> order{0, 1, 2};
    std::shuffle(order.begin(), order.end(), shuffle);
    double squash_time = 0;
    double floor_time = 0;
    double cat_time = 0;
    for (const int which : order) {
      if (which == 0) {
        const Timing s = run({programs.squash}, dir, nullptr);
        squash_time = s.seconds;
        result.peak_kib = std::max(result.peak_kib, s.peak_kib);
      } else if (which == 1) {
        floor_time = run(floor, dir, nullptr).seconds;
      } else {
        cat_time = run(cat, dir, copy.c_str()).seconds;
      }
    }
    result.against_floor.first.push_back(squash_time);
    result.against_floor.second.push_back(floor_time);
    result.against_copy.first.push_back(squash_time);
    result.against_copy.second.push_back(cat_time);
  }
  return result;
}

struct ColdResult {
  Pairs against_read;  // against cat of the books to /dev/null
  Pairs against_io;    // against io-floor, which writes SQUASH's bytes too
};

// squash, the cold read floor and the I/O floor in turn, in a shuffled order, ROUNDS
// times, each with the books out of the cache.
ColdResult measure_cold(const Programs& programs, const fs::path& dir, int rounds,
                        std::mt19937& shuffle) {
  const std::vector<std::string> cat = cat_of_books();
  const std::vector<std::string> floor = io_floor_of(programs, dir);
  ColdResult result;
  for (int round = 0; round < rounds; ++round) {
    std::array<int, 3> order{0, 1, 2};
    std::shuffle(order.begin(), order.end(), shuffle);
    std::array<double, 3> times{};
    for (const int which : order) {
      // What earlier runs wrote is on the disk before a run, as it is long before a run
      // on books that are not cached; writing it back then would disturb the reads timed.
      ::sync();
      evict_books(dir);
      times[static_cast<std::size_t>(which)] = which == 0
                                                   ? run({programs.squash}, dir, nullptr).seconds
                                               : which == 1 ? run(cat, dir, "/dev/null").seconds
                                                            : run(floor, dir, nullptr).seconds;
    }
    result.against_read.first.push_back(times[0]);
    result.against_read.second.push_back(times[1]);
    result.against_io.first.push_back(times[0]);
    result.against_io.second.push_back(times[2]);
  }
  return result;
}

// Runs `first` and `second` once each, in an order the toss of `shuffle` picks; their
// times, in that pair's order.
template <class First, class Second>
std::pair<double, double> in_turn(std::mt19937& shuffle, First first, Second second) {
  double a = 0;
  double b = 0;
  if (std::uniform_int_distribution<int>(0, 1)(shuffle) == 0) {
    a = first();
    b = second();
  } else {
    b = second();
    a = first();
  }
  return {a, b};
}

// Two command lines of squash in turn, in a shuffled order.
Pairs measure_two(const std::vector<std::string>& first, const std::vector<std::string>& second,
                  const fs::path& dir, int rounds, std::mt19937& shuffle) {
  run(first, dir, nullptr);
  run(second, dir, nullptr);
  Pairs pairs;
  for (int round = 0; round < rounds; ++round) {
    const auto [a, b] = in_turn(
        shuffle, [&] { return run(first, dir, nullptr).seconds; },
        [&] { return run(second, dir, nullptr).seconds; });
    pairs.first.push_back(a);
    pairs.second.push_back(b);
  }
  return pairs;
}

// squash against the peers a user would pick instead, on the corpus in `dir`, warm: the
// conversion in plain C and as a Python script (each first checked to give squash's
// SQUASH), and for --from=CP437 --eol=lf the pipeline squash -o - | iconv | sed.
void measure_peers(const Programs& programs, const fs::path& dir, int rounds,
                   std::mt19937& shuffle) {
  const std::string list = (dir.parent_path() / "catalogue").string();
  run({programs.squash, "--list"}, dir, list.c_str());
  const std::vector<std::string> peer_c{programs.peer_c, list, "PEER"};
  const std::vector<std::string> peer_script{"/usr/bin/python3", programs.peer_script, list,
                                             "PEER"};
  for (const auto& peer : {peer_c, peer_script}) {
    run(peer, dir, nullptr);
    run({programs.squash}, dir, nullptr);
    if (!same_bytes(dir / "PEER", dir / "SQUASH")) {
      std::fprintf(stderr, "%s gives another text than squash: not measured\n", peer[0].c_str());
      return;
    }
  }
  print_ratio("realistic, warm / a plain C program",
              measure_two({programs.squash}, peer_c, dir, rounds, shuffle), "");
  print_ratio("realistic, warm / a Python script",
              measure_two({programs.squash}, peer_script, dir, rounds, shuffle), "");
  const std::string pipeline =
      "'" + programs.squash + "' -q -o - . | iconv -f CP437 -t UTF-8 | sed 's/\\r$//' > PEER";
  print_ratio("realistic, --from --eol=lf / -o - | iconv | sed",
              measure_two({programs.squash, "--from=CP437", "--eol=lf"},
                          {"/bin/sh", "-c", pipeline}, dir, rounds, shuffle),
              "");
}

// Inside the tmux pane: squash with standard error on the pane's terminal and with it
// to a file, in turn, ROUNDS times; the times, a pair a line, go to `report`.
int time_in_pane(const std::string& squash, const fs::path& dir, int rounds,
                 const std::string& report) {
  std::mt19937 shuffle(std::random_device{}());
  std::ofstream out(report);
  progress_log = (dir.parent_path() / "progress-lines").string();
  run({squash}, dir, nullptr, ErrorTo::inherited);
  for (int round = 0; round < rounds; ++round) {
    const auto [on_terminal, to_file] = in_turn(
        shuffle, [&] { return run({squash}, dir, nullptr, ErrorTo::inherited).seconds; },
        [&] { return run({squash}, dir, nullptr, ErrorTo::file).seconds; });
    out << on_terminal << ' ' << to_file << '\n';
  }
  return 0;
}

bool have(const char* command) {
  return std::system((std::string("command -v ") + command + " >/dev/null 2>&1").c_str()) == 0;
}

// The realistic run on a terminal against the same run with standard error to a file:
// timed inside a tmux pane of the benchmark's own, which it ends after.
bool measure_on_terminal(const std::string& self, const Programs& programs, const fs::path& dir,
                         int rounds, Pairs& pairs) {
  if (!have("tmux")) {
    return false;
  }
  const std::string socket = "squash-bench-" + std::to_string(::getpid());
  const std::string report = (dir.parent_path() / "pane-times").string();
  const std::string command = "'" + self + "' --in-pane '" + programs.squash + "' '" +
                              dir.string() + "' " + std::to_string(rounds) + " '" + report +
                              "'; tmux -L " + socket + " wait-for -S bench-done";
  const std::string start = "tmux -L " + socket + " new-session -d -x 80 -y 24 \"" + command +
                            "\" && tmux -L " + socket + " wait-for bench-done";
  const int status = std::system(start.c_str());
  std::system(("tmux -L " + socket + " kill-server 2>/dev/null").c_str());
  if (status != 0) {
    return false;
  }
  std::ifstream in(report);
  for (double terminal = 0, file = 0; in >> terminal >> file;) {
    pairs.first.push_back(terminal);
    pairs.second.push_back(file);
  }
  return !pairs.first.empty();
}

// The system calls of `argv` in `dir`, counted by strace over every thread; -1 without
// strace.
long system_calls(const std::vector<std::string>& argv, const fs::path& dir) {
  if (!have("strace")) {
    return -1;
  }
  const std::string counts = (dir.parent_path() / "strace-counts").string();
  std::string command = "cd '" + dir.string() + "' && strace -f -c -o '" + counts + "'";
  for (const std::string& arg : argv) {
    command += " '" + arg + "'";
  }
  command += " >/dev/null 2>&1 </dev/null";
  if (std::system(command.c_str()) != 0) {
    return -1;
  }
  std::ifstream in(counts);
  long total = -1;
  for (std::string line; std::getline(in, line);) {
    if (line.find(" total") != std::string::npos) {
      // "100.00    0.000105           1        84         1 total"
      double percent = 0;
      double seconds = 0;
      long per_call = 0;
      std::sscanf(line.c_str(), "%lf %lf %ld %ld", &percent, &seconds, &per_call, &total);
    }
  }
  return total;
}

// callgrind's count of the instructions squash runs in `dir`; -1 without valgrind.
long long instructions(const std::string& squash, const fs::path& dir) {
  if (!have("valgrind")) {
    return -1;
  }
  const std::string command = "cd '" + dir.string() +
                              "' && valgrind --tool=callgrind --callgrind-out-file=/dev/null '" +
                              squash + "' 2>&1 >/dev/null </dev/null";
  FILE* const pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) {
    return -1;
  }
  long long count = -1;
  char line[512];
  while (std::fgets(line, sizeof line, pipe) != nullptr) {
    const char* found = std::strstr(line, "Collected : ");
    if (found != nullptr) {
      count = std::atoll(found + std::strlen("Collected : "));
    }
  }
  ::pclose(pipe);
  return count;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 6 && std::string(argv[1]) == "--in-pane") {
    return time_in_pane(argv[2], argv[3], std::atoi(argv[4]), argv[5]);
  }
  if (argc < 3) {
    std::fprintf(stderr,
                 "usage: copy-floor-bench SQUASH_BINARY IO_FLOOR_BINARY [ROUNDS [PEER_C "
                 "PEER_SCRIPT]]\n");
    return 2;
  }
  const std::string self = fs::absolute(argv[0]).string();
  const Programs programs{fs::absolute(argv[1]).string(), fs::absolute(argv[2]).string(),
                          argc > 5 ? fs::absolute(argv[4]).string() : "",
                          argc > 5 ? fs::absolute(argv[5]).string() : ""};
  const int rounds = argc > 3 ? std::atoi(argv[3]) : 15;
  std::string pattern = (fs::temp_directory_path() / "squash-bench-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) {
    return 1;
  }
  const fs::path root = pattern;
  std::mt19937 shuffle(std::random_device{}());
  cpu_set_t cpus;
  CPU_ZERO(&cpus);
  const int cores = ::sched_getaffinity(0, sizeof cpus, &cpus) == 0 ? CPU_COUNT(&cpus) : 0;
  std::printf(
      "squash benchmark: %d rounds on %d cores; ratio [middle half of the rounds]  "
      "times (medians)  goal\n",
      rounds, cores);

  const fs::path tiny = root / "tiny";
  const fs::path realistic = root / "realistic";
  const fs::path largest = root / "largest";
  write_corpus(tiny, TINY_LENGTH);
  write_corpus(realistic, REALISTIC_LENGTH);
  write_corpus(largest, LARGEST_LENGTH);

  const WarmResult tiny_warm = measure_warm(programs, tiny, rounds, shuffle);
  print_ratio("tiny (66 x 80 B), warm / I/O floor", tiny_warm.against_floor, "<= 1.50");
  const WarmResult realistic_warm = measure_warm(programs, realistic, rounds, shuffle);
  print_ratio("realistic (66 x 80,000 B), warm / I/O floor", realistic_warm.against_floor,
              "<= 1.15");
  print_ratio("realistic, warm / copy floor (cat)", realistic_warm.against_copy, "");
  Pairs terminal;
  if (measure_on_terminal(self, programs, realistic, rounds, terminal)) {
    print_ratio("realistic, on a terminal / stderr to a file", terminal, "<= 1.05");
  } else {
    std::printf("realistic, on a terminal: not measured (no tmux)\n");
  }
  if (!programs.peer_c.empty()) {
    measure_peers(programs, realistic, rounds, shuffle);
  }
  const WarmResult largest_warm = measure_warm(programs, largest, rounds, shuffle);
  print_ratio("largest (66 x 2,621,399 B), warm / I/O floor", largest_warm.against_floor,
              "<= 1.10");
  print_ratio("largest, warm / copy floor (cat)", largest_warm.against_copy, "");
  const ColdResult cold = measure_cold(programs, largest, rounds, shuffle);
  print_ratio("largest, cold / cold read floor", cold.against_read, "<= 1.00");
  print_ratio("largest, cold / cold I/O floor", cold.against_io, "");
  print_ratio(
      "largest, --from=CP437 / without",
      measure_two({programs.squash, "--from=CP437"}, {programs.squash}, largest, rounds, shuffle),
      "<= 1.50");
  const fs::path accented = root / "accented";
  write_accented_copy(largest, accented);
  print_ratio(
      "largest, accent in every line, --from / without",
      measure_two({programs.squash, "--from=CP437"}, {programs.squash}, accented, rounds, shuffle),
      "");
  fs::remove_all(accented);

  const long calls = system_calls({programs.squash}, tiny);
  const long floor_calls = system_calls(io_floor_of(programs, tiny), tiny);
  if (calls >= 0) {
    std::printf("%-44s %ld (I/O floor %ld)  goal <= 700\n", "tiny, system calls", calls,
                floor_calls);
  }
  std::printf("%-44s tiny %ld KiB, realistic %ld KiB, largest %ld KiB\n", "peak resident memory",
              tiny_warm.peak_kib, realistic_warm.peak_kib, largest_warm.peak_kib);
  const long long counted = instructions(programs.squash, largest);
  if (counted >= 0) {
    const double input = static_cast<double>(LARGEST_LENGTH) *
                         static_cast<double>(squash::driver::book_catalogue.size());
    std::printf("%-44s %.3f (%lld instructions, callgrind)\n", "largest, instructions per byte",
                static_cast<double>(counted) / input, counted);
  }
  fs::remove_all(root);
  return 0;
}
