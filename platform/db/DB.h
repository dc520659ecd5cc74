#pragma once
// Database layer: fields and datasets over SQLite, and over PostgreSQL
// servers through libpq.

#include <kestrel/platform/db/DataSet.h>
#include <kestrel/platform/db/Delimited.h>
#include <kestrel/platform/db/Fields.h>
