#pragma once
// Choosing the field class of a result column; shared by the dataset and
// the fields, not part of the layer's interface.

#include <kestrel/platform/db/Fields.h>

#include <memory>
#include <string>

namespace kes::detail {

// The field for column Index of DataSet. DeclType is the column's declared
// type (nullptr for an expression), AutoInc tells an INTEGER PRIMARY KEY
// AUTOINCREMENT column, and StorageClass (an SQLITE_* type code) is the
// storage class of the first record's value, used when the declared type
// gives no class (SQLITE_NULL for an empty result).
std::unique_ptr<TField> CreateField(TDataSet& DataSet, std::string Name, int Index,
                                    const char* DeclType, bool AutoInc, int StorageClass);

// The field for column Index of a server's result, whose type has the
// object id Type; AutoInc tells an int4 table column filled by a sequence.
std::unique_ptr<TField> CreateServerField(TDataSet& DataSet, std::string Name, int Index,
                                          unsigned Type, bool AutoInc);

} // namespace kes::detail
