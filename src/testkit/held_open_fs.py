#!/usr/bin/python3
"""A read-only user-space file system for tests, served from memory.

    held_open_fs.py [--hold-lookup] MOUNTPOINT HELD FOLDER BOOK...

Each BOOK is a file of two 80-byte records: blanks, then its own name. FOLDER is an empty
directory. HELD is a book whose open does not answer until this program's standard input
is closed (or gives a line), as a hung server's would; it is HELD_RECORDS records long, more
than a page, so that a read-ahead would open it. With --hold-lookup, a look at HELD (its
getattr, as any call on its name makes) is held instead, and its open answers at once.
The listing tells each entry's kind, as most servers' listings do. Every open is told on standard
output ("open NAME"), after "ready" once the file system is mounted. Ends, unmounting, on
SIGTERM or SIGINT.
"""

import errno
import stat
import sys
import threading

import fusepy

RECORD_LENGTH = 80
HELD_RECORDS = 64


def book_bytes(name):
    return b" " * RECORD_LENGTH + name.encode().ljust(RECORD_LENGTH)


class HeldOpenFs(fusepy.Operations):
    def __init__(self, held, folder, books, hold_lookup=False):
        self.held = held
        self.hold_lookup = hold_lookup
        self.folder = folder
        self.files = {name: book_bytes(name) for name in books}
        self.files[held] = book_bytes(held).ljust(HELD_RECORDS * RECORD_LENGTH)
        self.released = threading.Event()

    def tell(self, line):
        sys.stdout.write(line + "\n")
        sys.stdout.flush()

    def init(self, path):
        self.tell("ready")

    def getattr(self, path, fh=None):
        name = path.lstrip("/")
        if name == "" or name == self.folder:
            return {"st_mode": stat.S_IFDIR | 0o755, "st_nlink": 2}
        if name in self.files:
            if self.hold_lookup and name == self.held:
                self.tell("lookup " + name)
                self.released.wait()
            return {"st_mode": stat.S_IFREG | 0o644, "st_nlink": 1,
                    "st_size": len(self.files[name])}
        raise fusepy.FuseOSError(errno.ENOENT)

    def readdir(self, path, fh):
        folder = {"st_mode": stat.S_IFDIR}
        book = {"st_mode": stat.S_IFREG}
        return ([(".", folder, 0), ("..", folder, 0), (self.folder, folder, 0)] +
                [(name, book, 0) for name in sorted(self.files)])

    def open(self, path, flags):
        name = path.lstrip("/")
        self.tell("open " + name)
        if name == self.held and not self.hold_lookup:
            self.released.wait()
        return 0

    def read(self, path, size, offset, fh):
        return self.files[path.lstrip("/")][offset:offset + size]

    def statfs(self, path):
        return {"f_bsize": 4096, "f_namemax": 255}


def main():
    args = sys.argv[1:]
    hold_lookup = args[:1] == ["--hold-lookup"]
    if hold_lookup:
        args = args[1:]
    mountpoint, held, folder = args[:3]
    fs = HeldOpenFs(held, folder, args[3:], hold_lookup)

    def release_on_input():
        sys.stdin.readline()
        fs.released.set()

    threading.Thread(target=release_on_input, daemon=True).start()
    fusepy.FUSE(fs, mountpoint, foreground=True, nothreads=False, ro=True)


if __name__ == "__main__":
    main()
