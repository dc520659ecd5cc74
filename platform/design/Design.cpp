#include "platform/design/Design.h"
