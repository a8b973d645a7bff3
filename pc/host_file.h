// Host files the tools read by a name the user gave (kvnc's source, its
// include files): only regular files. A fifo would block the open and a
// device such as /dev/zero would never end, so both are refused before a
// byte is read.
#pragma once
#include <cstdio>

namespace kvn {

// Opens `path` for reading ("rb"); null with `why` set ("cannot open the
// file", "not a regular file") otherwise.
std::FILE* open_regular_file(const char* path, const char*& why);

}  // namespace kvn
