/* The conversion as a user might write it in plain C, for the benchmark's peers: written
   from the rules, not from squash's code. Reads the catalogue that `squash --list` prints
   (a key and a heading a line) from LIST, and writes to OUT, for each book in that order,
   its heading line, then a line for every record from record 2 on that is not all blanks,
   stripped of blanks at both ends, every line ended by CR LF. A book's record count is its
   length divided by 80, rounded to the nearest, a half to the even; a last record the file
   does not hold whole is filled with zero bytes. A missing book gets its heading alone.

     peer-squash LIST OUT */

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

enum { RECORD = 80, LINE = 256 };

static long record_count(long length) {
  long whole = length / RECORD;
  long rest = length % RECORD;
  if (rest * 2 < RECORD) {
    return whole;
  }
  if (rest * 2 > RECORD) {
    return whole + 1;
  }
  return whole % 2 == 0 ? whole : whole + 1;
}

static void convert_book(FILE *out, const char *key, const char *heading) {
  fprintf(out, "%s\r\n", heading);
  FILE *book = fopen(key, "rb");
  if (book == NULL) {
    return;
  }
  fseek(book, 0, SEEK_END);
  long length = ftell(book);
  fseek(book, RECORD, SEEK_SET);
  long count = record_count(length);
  char record[RECORD];
  for (long number = 2; number <= count; ++number) {
    memset(record, 0, sizeof record);
    if (fread(record, 1, RECORD, book) == 0 && ferror(book)) {
      break;
    }
    int first = 0;
    int end = RECORD;
    while (first < end && record[first] == ' ') {
      ++first;
    }
    while (end > first && record[end - 1] == ' ') {
      --end;
    }
    if (end > first) {
      fwrite(record + first, 1, (size_t)(end - first), out);
      fputs("\r\n", out);
    }
  }
  fclose(book);
}

int main(int argc, char **argv) {
  if (argc != 3) {
    fprintf(stderr, "usage: peer-squash LIST OUT\n");
    return 2;
  }
  FILE *list = fopen(argv[1], "r");
  FILE *out = fopen(argv[2], "wb");
  if (list == NULL || out == NULL) {
    perror("peer-squash");
    return 1;
  }
  static char buffer[1 << 16];
  setvbuf(out, buffer, _IOFBF, sizeof buffer);
  char line[LINE];
  while (fgets(line, sizeof line, list) != NULL) {
    line[strcspn(line, "\n")] = '\0';
    char *heading = strchr(line, ' ');
    if (heading == NULL) {
      continue;
    }
    *heading++ = '\0';
    while (*heading == ' ') {
      ++heading;
    }
    convert_book(out, line, heading);
  }
  fclose(list);
  return fclose(out) == 0 ? 0 : 1;
}
