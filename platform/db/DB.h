#pragma once
// Database layer: fields and datasets over SQLite.

#include "platform/db/DataSet.h"
#include "platform/db/Fields.h"
