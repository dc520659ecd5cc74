#pragma once
// Temporary files that hold copies of the user's data (kept rows, stored
// standard input, the rows of delimited text); not part of the layer's
// interface.

#include <string>

namespace kes::detail {

// TMPDIR, or /tmp when it is unset or empty.
std::string TemporaryFolder();

// A file in Folder, open for reading and writing, that no other program can
// open and that goes when it is closed, however the process ends: unnamed
// (O_TMPFILE) where the file system allows it, else named and unlinked at
// once. -1 with the system's error number in Error when it cannot be made.
int OpenTemporaryFile(const std::string& Folder, int& Error);

} // namespace kes::detail
