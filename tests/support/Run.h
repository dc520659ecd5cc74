#pragma once
// Runs the built kestrel program as a user would: arguments, standard input,
// and what it wrote and returned.

#include <string>
#include <vector>

namespace kes::test {

struct TRunResult {
  int Status = -1; // exit status; -1 when it did not exit normally
  std::string Out;
  std::string Err;
};

// Runs Program with Args; standard input reads Input (from a file, so it is
// not a terminal), standard output goes to OutPath when given (else it is
// captured).
TRunResult RunProgram(const std::string& Program, const std::vector<std::string>& Args,
                      const std::string& Input = {}, const std::string& OutPath = {});

} // namespace kes::test
