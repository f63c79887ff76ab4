// make-sample-books: writes the sample book record files into the current directory.
//
//   make-sample-books                 the varied sample set (some books left out)
//   make-sample-books --records N     every book, N whole records each
//   make-sample-books --length BYTES  every book, exactly BYTES bytes each

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <string>

#include "driver/catalogue.hpp"
#include "samples/sample_books.hpp"

namespace {

int usage() {
  std::cerr << "usage: make-sample-books [--records N | --length BYTES]\n";
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  squash::samples::SampleOptions options;
  if (argc == 3 && std::strcmp(argv[1], "--records") == 0) {
    options.records = std::atoll(argv[2]);
  } else if (argc == 3 && std::strcmp(argv[1], "--length") == 0) {
    options.length = std::atoll(argv[2]);
  } else if (argc != 1) {
    return usage();
  }
  int written = 0;
  for (int index = 1; index <= squash::driver::BOOK_COUNT; ++index) {
    const std::string key(
        squash::driver::book_catalogue[static_cast<std::size_t>(index - 1)].file_key);
    if (!squash::samples::sample_book_present(index, options)) {
      std::remove(key.c_str());
      continue;
    }
    const std::string bytes = squash::samples::sample_book(index, options);
    std::ofstream out(key, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) {
      std::cerr << "make-sample-books: cannot write " << key << "\n";
      return 1;
    }
    ++written;
  }
  std::cerr << "make-sample-books: wrote " << written << " book record files\n";
  return 0;
}
