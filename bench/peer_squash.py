#!/usr/bin/env python3
"""The conversion as a short Python script, for the benchmark's peers: written from the
rules, not from squash's code. Reads the catalogue `squash --list` prints from LIST and
writes OUT: per book, its heading, then every record from record 2 on that is not all
blanks, stripped of blanks at both ends; CR LF after every line; a missing book gets its
heading alone.

  peer_squash.py LIST OUT
"""
import sys

RECORD = 80


def record_count(length):
    whole, rest = divmod(length, RECORD)
    if rest * 2 < RECORD:
        return whole
    if rest * 2 > RECORD:
        return whole + 1
    return whole if whole % 2 == 0 else whole + 1


def main():
    with open(sys.argv[1]) as listed, open(sys.argv[2], "wb") as out:
        for line in listed:
            key, heading = line.split(None, 1)
            out.write(heading.strip().encode() + b"\r\n")
            try:
                with open(key, "rb") as book:
                    data = book.read()
            except FileNotFoundError:
                continue
            count = record_count(len(data))
            for number in range(2, count + 1):
                record = data[(number - 1) * RECORD:number * RECORD].ljust(RECORD, b"\0")
                text = record.strip(b" ")
                if text:
                    out.write(text + b"\r\n")


if __name__ == "__main__":
    main()
