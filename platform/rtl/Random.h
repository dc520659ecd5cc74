#pragma once
// The application-wide uniform generator behind Random and Randomize.

#include <kestrel/platform/rtl/Export.h>

namespace KES_API kes {

// A uniform integer in 0..Range-1 (0 when Range <= 0).
int Random(int Range);
// A uniform double in [0, 1).
double Random();
// Reseeds the generator from the clock.
void Randomize();
// Seeds the generator explicitly, for reproducible runs.
void RandSeed(unsigned long long Seed);

} // namespace kes
