// A console host: the summary statistics of one field of a table.
//
//   kestrel-console-example DATABASE TABLE FIELD

#include <kestrel/components/KesTable.h>

#include <iostream>

// Returns 2 for a wrong argument count, 1 when the package raises an exception and 0 on success.
int main(int argc, char** argv) {
  if (argc != 4) {
    std::cerr << "usage: kestrel-console-example DATABASE TABLE FIELD\n";
    return 2;
  }
  try {
    kes::TKestrelTable table(nullptr);
    // Both names are set before Open, because an open dataset refuses to change them.
    table.SetDatabaseName(argv[1]);
    table.SetTableName(argv[2]);
    table.SetStatFieldName(argv[3]);
    table.SetShowCalcProgress(kes::TBoolPlus::Never);
    table.Open();
    table.Summarize();
    // Operands are evaluated left to right, so a getter that throws leaves the earlier figures
    // already written.
    std::cout << "count " << table.GetdsDataCount() << "\n"
              << "mean " << table.GetdsMean() << "\n"
              << "standard deviation " << table.GetdsStdDev() << "\n"
              << "median " << table.GetdsMedian() << "\n";
    return 0;
  } catch (const kes::Exception& e) {
    std::cerr << "kestrel-console-example: " << e.Message() << "\n";
    return 1;
  }
}
