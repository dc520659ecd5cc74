// What `kestrel summary --db FILE.csv` does, as a program of its own until
// the command line reads delimited text: loads the file into the private
// database and prints the summary of one field through the command's own
// code.
//
// Usage: kes_csv_summary FILE.csv FIELD

#include "apps/kestrel/Commands.h"
#include "apps/kestrel/Delimited.h"
#include "platform/rtl/SysUtils.h"

#include <iostream>

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: kes_csv_summary FILE.csv FIELD\n";
    return 2;
  }
  try {
    const auto table = kes::app::LoadDelimitedText(argv[1], 0);
    kes::app::TOptions options;
    options.Database = table->DatabasePath();
    options.Table = table->TableName();
    options.Field = argv[2];
    options.Progress = kes::app::TProgressMode::Never;
    return kes::app::RunSummary(options);
  } catch (const kes::Exception& e) {
    std::cerr << "kes_csv_summary: " << e.Message() << "\n";
    return 1;
  }
}
