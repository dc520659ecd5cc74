#pragma once
// Database layer: fields and datasets over SQLite, and over PostgreSQL
// servers through libpq.

#include "platform/db/DataSet.h"
#include "platform/db/Fields.h"
