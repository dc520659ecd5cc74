#pragma once
// Files the package writes for its users (pictures, reports): whole or not
// at all, so that a full disk or a killed process never leaves a truncated
// file in the place of a good one.

#include <kestrel/platform/rtl/Export.h>

#include <string>
#include <string_view>
#include <vector>

namespace KES_API kes {

// Writes Bytes to the file Path whole or not at all: into a new file in the
// same folder, every write checked, flushed to the disk and closed, then
// renamed over Path (a link is followed, and the file it names is replaced;
// the replaced file's mode is kept). A device or a pipe cannot be replaced
// and is written in place. Path is used as the bytes given.
// On any failure raises Exception with the system's reason, "Cannot write
// picture 'x.png': No space left on device" (What names the kind of file),
// and an existing file is left as it was with nothing new beside it. A
// Path that is, after links, the same file as one of Protected (the
// database being read) is refused: "Cannot write picture 'x.db': it is the
// database being read".
void WriteWholeFile(const std::string& Path, std::string_view Bytes, const std::string& What,
                    const std::vector<std::string>& Protected = {});

} // namespace kes
