/*
 * Gives callers the version text compiled in as KESTREL_VERSION_STRING.
 */
#include <kestrel/Version.h>

namespace kes {

const char* Version() noexcept { return KESTREL_VERSION_STRING; }

} // namespace kes
