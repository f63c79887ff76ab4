// A header of POSIX hosts alone: no file built for Windows may include it (an MSVC
// build has none of them). The Windows build in CI puts this folder first.
#error "a POSIX-only header (dirent.h) in a file built for Windows"
