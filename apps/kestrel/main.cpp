#include "package/KesPackage.h"

#include <iostream>

int main() {
  std::cout << "Kestrel " << kes::PackageVersion() << "\n" << kes::PackageDescription() << "\n";
  return 0;
}
