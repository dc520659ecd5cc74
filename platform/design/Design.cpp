#include <kestrel/platform/design/Design.h>
