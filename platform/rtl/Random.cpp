/*
 * Draws uniform numbers from one 64-bit Mersenne Twister shared by the whole process.
 */
#include <kestrel/platform/rtl/Random.h>

#include <chrono>
#include <random>

namespace kes {

namespace {
// Starts from seed 0, so each run repeats the same sequence until Randomize or RandSeed reseeds
// it.
std::mt19937_64& Engine() {
  static std::mt19937_64 engine{0};
  return engine;
}
} // namespace

int Random(int Range) {
  if (Range <= 0) return 0;
  std::uniform_int_distribution<int> dist(0, Range - 1);
  return dist(Engine());
}

double Random() {
  std::uniform_real_distribution<double> dist(0.0, 1.0);
  return dist(Engine());
}

void Randomize() {
  Engine().seed(static_cast<unsigned long long>(
      std::chrono::high_resolution_clock::now().time_since_epoch().count()));
}

void RandSeed(unsigned long long Seed) { Engine().seed(Seed); }

} // namespace kes
