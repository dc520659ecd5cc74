#pragma once
// Datasets over SQLite, opened read-only: nothing here can write to the
// host's database file.

#include "platform/db/Fields.h"
#include "platform/rtl/Classes.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace kes {

// A set of records with fields, navigated in record order. Operations that
// need an open dataset raise EDatabaseError on a closed one.
class TDataSet : public TComponent {
public:
  explicit TDataSet(TComponent* AOwner);
  ~TDataSet() override;

  bool Active() const noexcept;
  // Opens or closes. A failed open leaves the dataset closed.
  void SetActive(bool Value);
  void Open() { SetActive(true); }
  void Close() { SetActive(false); }

  // All field names in field order; the list is cleared first.
  void GetFieldNames(TStringList& List) const;
  int FieldCount() const;
  TField& Fields(int Index) const;
  // The field called FieldName (case-insensitive); EDatabaseError
  // "Field 'NAME' not found" when there is none.
  TField& FieldByName(const std::string& FieldName) const;
  TField* FindField(const std::string& FieldName) const;

  // Back to the first record (the statement runs again).
  void First();
  // The next record; past the last one Eof() becomes true.
  void Next();
  // True after a step past the last record, and at once when empty.
  bool Eof() const;
  // Number of records, nulls included. Counted on the first call after an
  // open and cached, so asking at every record costs nothing.
  int RecordCount() const;

  // Data-aware controls stop following the cursor; calls nest.
  void DisableControls() noexcept { ++FDisableCount; }
  void EnableControls() noexcept { if (FDisableCount > 0) --FDisableCount; }
  bool ControlsDisabled() const noexcept { return FDisableCount > 0; }

  // Records stepped onto by First and Next since the dataset was created;
  // lets tests count passes over the data.
  std::uint64_t StepCount() const noexcept { return FStepCount; }

  // Statement of the current record, for the fields (nullptr when closed or
  // at the end of data).
  sqlite3_stmt* CurrentRow() const noexcept { return FEof ? nullptr : FStmt; }

protected:
  // The statement text that opening runs, and the SQL for counting records.
  virtual std::string SelectSql() const = 0;
  virtual std::string CountSql() const = 0;
  // The database file to open.
  virtual const std::string& DatabasePath() const = 0;
  // Raises EDatabaseError if the dataset is open (for setters).
  void CheckInactive(const char* What) const;
  void CheckActive() const;

private:
  void DoOpen();
  void DoClose() noexcept;
  void Step();

  sqlite3* FDb = nullptr;
  sqlite3_stmt* FStmt = nullptr;
  bool FEof = true;
  std::vector<std::unique_ptr<TField>> FFields;
  mutable int FRecordCount = -1;
  int FDisableCount = 0;
  std::uint64_t FStepCount = 0;
};

// A dataset that reads an SQLite database file, given by path.
class TDBDataSet : public TDataSet {
public:
  using TDataSet::TDataSet;
  const std::string& DatabaseName() const noexcept { return FDatabaseName; }
  void SetDatabaseName(const std::string& Value);

protected:
  const std::string& DatabasePath() const override { return FDatabaseName; }

private:
  std::string FDatabaseName;
};

// All columns of one table, in column order. The name is quoted as an
// identifier, never pasted into SQL.
class TTable : public TDBDataSet {
public:
  using TDBDataSet::TDBDataSet;
  const std::string& TableName() const noexcept { return FTableName; }
  void SetTableName(const std::string& Value);

protected:
  std::string SelectSql() const override;
  std::string CountSql() const override;

private:
  std::string FTableName;
};

// The result of one SQL statement; running its text is the job of a query.
class TQuery : public TDBDataSet {
public:
  using TDBDataSet::TDBDataSet;
  TStringList& SQL() noexcept { return FSQL; }
  const TStringList& SQL() const noexcept { return FSQL; }

protected:
  std::string SelectSql() const override;
  std::string CountSql() const override;

private:
  TStringList FSQL;
};

} // namespace kes
