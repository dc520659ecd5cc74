// The datasets' side of delimited text (see Delimited.h): how a TTable or a
// TQuery whose DatabaseName is such a file opens and walks it.

#include <kestrel/platform/db/DataSet.h>

#include "internal/DelimitedRows.h"
#include "internal/DelimitedText.h"
#include "internal/FieldFactory.h"
#include <kestrel/platform/db/Delimited.h>
#include <kestrel/platform/rtl/SysUtils.h>

#include <sqlite3.h>

#include <bit>

namespace kes {

void TDataSet::SetTextSeparator(char Value) {
  if (Value == FTextSeparator) return;
  CheckInactive("TextSeparator");
  FTextSeparator = Value;
}

void TDataSet::SetKeptTextFields(const std::vector<std::string>& Names) {
  if (Names == FKeptTextFields) return;
  CheckInactive("KeptTextFields");
  FKeptTextFields = Names;
}

void TDataSet::DoOpenText(const std::string& Path) {
  // A query's SQL runs over the rows loaded into SQLite; its text is
  // checked before the file is read.
  const std::string* table = ServerTableName();
  if (table == nullptr) {
    (void)SelectSql();
    DoOpenFile(Path, detail::LoadIntoTemporaryDatabase(Path, FTextSeparator));
    return;
  }
  // The file holds one table; an empty name means it.
  if (!table->empty() && !SameText(*table, DelimitedTableName(Path)))
    throw EDatabaseError("Table '" + *table + "' not found in database '" + Path + "'");
  auto rows = std::make_unique<detail::TDelimitedRows>(Path, FTextSeparator, KeptRowsMemory(),
                                                       FKeptTextFields);
  std::vector<std::unique_ptr<TField>> fields;
  const int columns = static_cast<int>(rows->Names().size());
  fields.reserve(static_cast<std::size_t>(columns));
  for (int i = 0; i < columns; ++i)
    fields.push_back(detail::CreateField(*this, rows->Names()[static_cast<std::size_t>(i)], i,
                                         rows->DeclaredType(i), false, SQLITE_NULL));
  const bool empty = rows->Rows() == 0;
  // Nothing below can fail: the dataset is open only once all of it is.
  FFields = std::move(fields);
  FText = std::move(rows);
  FText->First();
  FCurrent = nullptr;
  FPosition = empty ? 0 : 1;
  FWalkSteps = -1;
  FWalkedRecords = -1;
  FEof = empty;
  FRecordCount = -1;
  ++FRowStamp;
}

void TDataSet::FirstText() {
  FNextWalk = nullptr;
  ++FRowStamp;
  FPosition = 0;
  FWalkSteps = 0;
  FText->First();
  if (FText->Rows() == 0) {
    Ended(true);
    return;
  }
  FEof = false;
  Landed();
  ReadTextWalkValue();
}

void TDataSet::StepText() {
  ++FRowStamp;
  if (FText->Next()) {
    Landed();
    ReadTextWalkValue();
    return;
  }
  Ended(true);
}

void TDataSet::ReadTextWalkValue() {
  if (FWalkField == nullptr) return;
  const int column = FWalkField->Index();
  try {
    switch (FText->Class(column)) {
    case SQLITE_NULL: FWalkKind = detail::TWalkKind::Null; return;
    case SQLITE_INTEGER:
      FWalkKind = detail::TWalkKind::Integer;
      FWalkBits = std::bit_cast<std::uint64_t>(FText->Integer(column));
      return;
    case SQLITE_FLOAT:
      FWalkKind = detail::TWalkKind::Real;
      FWalkBits = std::bit_cast<std::uint64_t>(FText->Float(column));
      return;
    default: FWalkKind = detail::TWalkKind::Other; return;
    }
  } catch (...) {
    // A column read from the text for the first time, or back from the
    // file, can fail: the walk ends there.
    Ended(false);
    throw;
  }
}

} // namespace kes
