// Times squash against its floors: the copy floor (cat of the same 66 book files into one
// file), the I/O floor (io-floor: the books read in 128 KiB blocks, as many bytes as
// SQUASH holds written in 256 KiB writes) and, with the books out of the page cache,
// the cold read floor (cat of the books to /dev/null).
//
//   copy-floor-bench SQUASH_BINARY IO_FLOOR_BINARY [ROUNDS]
//
// Makes two corpora in a temporary directory, the largest valid one (66 books of
// 2,621,399 bytes) and one of a realistic size (66 books of 80,000 bytes, 5.3 MB), warms
// the page cache, then runs squash, cat and io-floor in turn ROUNDS times on each and
// prints the median wall times, the ratios and the peak resident memory of squash. On
// the largest corpus it then times squash and the cold read floor in turn ROUNDS times
// more, the books evicted from the page cache before each run (posix_fadvise, checked
// with mincore) and what earlier runs wrote synced to the disk.

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "driver/catalogue.hpp"
#include "samples/sample_books.hpp"
#include "testkit/page_cache.hpp"

namespace {

namespace fs = std::filesystem;

struct Timing {
  double seconds;
  long peak_kib;  // peak resident memory of the child
};

// Runs `argv` in `dir` with standard output to `out` (or /dev/null) and standard error
// to /dev/null, so that the time is the program's and not a terminal's.
Timing run(const std::vector<std::string>& argv, const fs::path& dir, const char* out) {
  std::vector<char*> args;
  for (const std::string& arg : argv) {
    args.push_back(const_cast<char*>(arg.c_str()));
  }
  args.push_back(nullptr);
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::setsid();  // no controlling terminal: the progress lines go to standard error
    const int sink = ::open("/dev/null", O_WRONLY);
    const int target = out != nullptr ? ::open(out, O_WRONLY | O_CREAT | O_TRUNC, 0644) : sink;
    if (sink < 0 || target < 0 || ::chdir(dir.c_str()) != 0) {
      ::_exit(127);
    }
    ::dup2(target, STDOUT_FILENO);
    ::dup2(sink, STDERR_FILENO);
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

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

struct Result {
  double squash_median;
  double cat_median;
  double io_floor_median;
  long squash_peak_kib;
};

// Evicts every book of `dir`; fails the benchmark when one stays cached.
void evict_books(const fs::path& dir) {
  for (const squash::driver::BookEntry& row : squash::driver::book_catalogue) {
    if (const std::size_t stayed =
            squash::testkit::evict_from_cache(dir / std::string(row.file_key));
        stayed > 0) {
      std::fprintf(stderr, "%zu pages of %s stayed in the page cache\n", stayed,
                   std::string(row.file_key).c_str());
      std::exit(1);
    }
  }
}

struct ColdResult {
  double squash_median;
  double read_floor_median;
};

ColdResult measure_cold(const std::string& squash, const fs::path& dir, int rounds) {
  std::vector<std::string> cat_args{"/bin/cat"};
  for (const squash::driver::BookEntry& row : squash::driver::book_catalogue) {
    cat_args.emplace_back(row.file_key);
  }
  std::vector<double> squash_times;
  std::vector<double> floor_times;
  for (int round = 0; round < rounds; ++round) {
    // What earlier runs wrote is on the disk before a round, as it is long before a run
    // on books that are not cached; writing it back then would disturb the reads timed.
    ::sync();
    evict_books(dir);
    squash_times.push_back(run({squash}, dir, nullptr).seconds);
    evict_books(dir);
    floor_times.push_back(run(cat_args, dir, "/dev/null").seconds);
  }
  return {median(squash_times), median(floor_times)};
}

Result measure(const std::string& squash, const std::string& io_floor, const fs::path& dir,
               std::int64_t length, int rounds) {
  fs::create_directories(dir);
  std::vector<std::string> cat_args{"/bin/cat"};
  int index = 0;
  for (const squash::driver::BookEntry& row : squash::driver::book_catalogue) {
    const std::string key(row.file_key);
    const std::string bytes =
        squash::samples::sample_book(++index, squash::samples::SampleOptions{.length = length});
    std::ofstream(dir / key, std::ios::binary)
        .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    cat_args.push_back(key);
  }
  const std::string copy = (dir / "COPY").string();
  run({squash}, dir, nullptr);  // warm the page cache for all three
  run(cat_args, dir, copy.c_str());
  std::vector<std::string> floor_args{io_floor, "FLOOR",
                                      std::to_string(fs::file_size(dir / "SQUASH"))};
  floor_args.insert(floor_args.end(), cat_args.begin() + 1, cat_args.end());
  run(floor_args, dir, nullptr);
  std::vector<double> squash_times;
  std::vector<double> cat_times;
  std::vector<double> floor_times;
  long peak = 0;
  for (int round = 0; round < rounds; ++round) {
    const Timing s = run({squash}, dir, nullptr);
    squash_times.push_back(s.seconds);
    peak = std::max(peak, s.peak_kib);
    cat_times.push_back(run(cat_args, dir, copy.c_str()).seconds);
    floor_times.push_back(run(floor_args, dir, nullptr).seconds);
  }
  return {median(squash_times), median(cat_times), median(floor_times), peak};
}

struct FromResult {
  double plain_median;
  double from_median;
};

// squash with --from=CP437 against squash without, in turn, ROUNDS times, on the books of
// `dir` (cached by the runs before).
FromResult measure_from(const std::string& squash, const fs::path& dir, int rounds) {
  std::vector<double> plain_times;
  std::vector<double> from_times;
  run({squash, "--from=CP437"}, dir, nullptr);
  for (int round = 0; round < rounds; ++round) {
    plain_times.push_back(run({squash}, dir, nullptr).seconds);
    from_times.push_back(run({squash, "--from=CP437"}, dir, nullptr).seconds);
  }
  return {median(plain_times), median(from_times)};
}

// The books of `from` again in `to`, with byte 40 of every record a CP437 letter of two
// UTF-8 bytes (0x82, e acute), so that no line of the conversion is plain ASCII.
void write_accented_copy(const fs::path& from, const fs::path& to) {
  fs::create_directories(to);
  for (const squash::driver::BookEntry& row : squash::driver::book_catalogue) {
    std::ifstream in(from / std::string(row.file_key), std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    for (std::size_t at = 40; at < bytes.size(); at += 80) {
      bytes[at] = '\x82';
    }
    std::ofstream(to / std::string(row.file_key), std::ios::binary)
        .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: copy-floor-bench SQUASH_BINARY IO_FLOOR_BINARY [ROUNDS]\n");
    return 2;
  }
  const std::string squash = fs::absolute(argv[1]).string();
  const std::string io_floor = fs::absolute(argv[2]).string();
  const int rounds = argc > 3 ? std::atoi(argv[3]) : 15;
  std::string pattern = (fs::temp_directory_path() / "squash-bench-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) {
    return 1;
  }
  const fs::path root = pattern;
  struct Size {
    const char* name;
    std::int64_t length;
  };
  const Size sizes[] = {{"realistic (66 x 80,000 B)", 80'000},
                        {"largest (66 x 2,621,399 B)", 2'621'399}};
  long realistic_peak = 0;
  for (const Size& size : sizes) {
    const fs::path dir = root / std::to_string(size.length);
    const Result r = measure(squash, io_floor, dir, size.length, rounds);
    std::printf(
        "%-28s squash %8.4f s   cat %8.4f s   ratio %5.2f   I/O floor %8.4f s   ratio %5.2f"
        "   squash peak RSS %ld KiB\n",
        size.name, r.squash_median, r.cat_median, r.squash_median / r.cat_median, r.io_floor_median,
        r.squash_median / r.io_floor_median, r.squash_peak_kib);
    if (size.length == sizes[0].length) {
      realistic_peak = r.squash_peak_kib;
    } else {
      std::printf("peak RSS growth from realistic to largest: %ld KiB\n",
                  r.squash_peak_kib - realistic_peak);
      const FromResult from = measure_from(squash, dir, rounds);
      std::printf("%-28s squash %8.4f s   with --from=CP437 %8.4f s   ratio %5.2f\n",
                  "largest, converted", from.plain_median, from.from_median,
                  from.from_median / from.plain_median);
      const fs::path accented = root / "accented";
      write_accented_copy(dir, accented);
      const FromResult every_line = measure_from(squash, accented, rounds);
      fs::remove_all(accented);
      std::printf("%-28s squash %8.4f s   with --from=CP437 %8.4f s   ratio %5.2f\n",
                  "largest, accent every line", every_line.plain_median, every_line.from_median,
                  every_line.from_median / every_line.plain_median);
      const ColdResult cold = measure_cold(squash, dir, rounds);
      std::printf("%-28s squash %8.4f s   cold read floor %8.4f s   ratio %5.2f\n",
                  "largest, books not cached", cold.squash_median, cold.read_floor_median,
                  cold.squash_median / cold.read_floor_median);
    }
  }
  fs::remove_all(root);
  return 0;
}
