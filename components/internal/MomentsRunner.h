#pragma once
// The moments pass over a run of kept values on several threads, for a
// pass that nothing watches value by value. The work of one value splits:
// its deviation powers depend on the value alone, the sums must take the
// powers in record order, and the class counts must take the values in
// record order only where a count can fail. So the run is cut into blocks;
// helpers, and the calling thread when it would otherwise wait, work out
// the powers of whole blocks in any order and, where no count can fail,
// count the block's values into classes of their own (counts aside); the
// calling thread adds the powers up block by block in record order, and
// where a count can fail, counts the values into the tables itself after
// their sums. Every value meets the same arithmetic in the same order as
// TMomentsStep::Consume gives it, so every figure is the same bit for bit,
// and so is a failure: the first value whose reading, powers, sums or
// classes fail stops the run with that value's error, with every value
// before it (and none after it) counted into the classes; counts aside are
// dropped then, and the values before it counted again.
//
// Threading: a runner belongs to the thread that made it, which alone calls
// Run; its helpers live as long as it does and touch the step's values and
// the counter's tables only inside Run, which returns (or raises) after they
// are done with the run.

#include "ClassCounter.h"
#include "DeviationPowers.h"
#include "Passes.h"

#include <kestrel/platform/db/DataSet.h>

#include <immintrin.h>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
#include <system_error>
#include <thread>
#include <vector>

namespace kes::detail {

// The three sums of a block of powers (P: the second, third and fourth
// power of each value side by side), each as AddToDouble adds it, in record
// order; Done is how many values were added when an addition raises. The
// sums are one chain each: on processors with wide vectors the three are
// added side by side, with the same operations in the same order as
// AddToDouble's, so every lane that AddToDouble's check passes holds its
// very sum; a value with any lane that the check does not pass is added the
// plain way.
inline void AddPowers(double (&Sums)[3], const double* P, std::size_t N, std::size_t& Done) {
  for (Done = 0; Done < N; ++Done) {
    const double* p = P + 3 * Done;
    Sums[0] = AddToDouble(Sums[0], p[0]);
    Sums[1] = AddToDouble(Sums[1], p[1]);
    Sums[2] = AddToDouble(Sums[2], p[2]);
  }
}

__attribute__((target("avx2"))) inline void AddPowersAvx2(double (&Sums)[3], const double* P,
                                                          std::size_t N, std::size_t& Done) {
  const __m256i exponentMask = _mm256_set1_epi64x(0x7FF);
  const __m256i mantissaMask = _mm256_set1_epi64x(0xFFFFFFFFFFFFFll);
  const __m256i zero = _mm256_setzero_si256();
  const __m256i lowest = _mm256_set1_epi64x(63); // below: AddToDouble's long double way
  const __m256i top = _mm256_set1_epi64x(0x7FF);
  const __m256i marginShift = _mm256_set1_epi64x(61);
  const __m256i gapShift = _mm256_set1_epi64x(53);
  const __m256d absMask = _mm256_castsi256_pd(_mm256_set1_epi64x(0x7FFFFFFFFFFFFFFFll));
  __m256d s = _mm256_setr_pd(Sums[0], Sums[1], Sums[2], 0);
  for (Done = 0; Done < N; ++Done) {
    const __m256d b = _mm256_loadu_pd(P + 3 * Done);
    const __m256d sum = _mm256_add_pd(s, b);
    const __m256d bb = _mm256_sub_pd(sum, s);
    const __m256d error =
        _mm256_add_pd(_mm256_sub_pd(s, _mm256_sub_pd(sum, bb)), _mm256_sub_pd(b, bb));
    const __m256i bits = _mm256_castpd_si256(sum);
    const __m256i exponent = _mm256_and_si256(_mm256_srli_epi64(bits, 52), exponentMask);
    // All ones where the sum is a power of two: the midpoint below is half
    // as far.
    const __m256i powerOfTwo = _mm256_cmpeq_epi64(_mm256_and_si256(bits, mantissaMask), zero);
    const __m256i outside =
        _mm256_or_si256(_mm256_cmpgt_epi64(lowest, exponent), _mm256_cmpeq_epi64(exponent, top));
    const __m256d margin =
        _mm256_castsi256_pd(_mm256_slli_epi64(_mm256_sub_epi64(exponent, marginShift), 52));
    const __m256d halfGap = _mm256_castsi256_pd(
        _mm256_slli_epi64(_mm256_add_epi64(_mm256_sub_epi64(exponent, gapShift), powerOfTwo), 52));
    const __m256d safe =
        _mm256_cmp_pd(_mm256_add_pd(_mm256_and_pd(error, absMask), margin), halfGap, _CMP_LT_OQ);
    const int unsafe =
        (_mm256_movemask_pd(_mm256_castsi256_pd(outside)) | ~_mm256_movemask_pd(safe)) & 0x7;
    if (unsafe == 0) [[likely]] {
      s = sum;
      continue;
    }
    alignas(32) double lanes[4];
    _mm256_store_pd(lanes, s);
    const double* p = P + 3 * Done;
    lanes[0] = AddToDouble(lanes[0], p[0]);
    lanes[1] = AddToDouble(lanes[1], p[1]);
    lanes[2] = AddToDouble(lanes[2], p[2]);
    s = _mm256_load_pd(lanes);
  }
  alignas(32) double lanes[4];
  _mm256_store_pd(lanes, s);
  Sums[0] = lanes[0];
  Sums[1] = lanes[1];
  Sums[2] = lanes[2];
}

class TMomentsRunner {
public:
  // Records a block of the run holds: large enough that handing a block
  // over costs little beside its arithmetic, small enough that the sums can
  // start soon after the run does.
  static constexpr std::size_t kBlock = 2048;
  // Runs shorter than this are taken on the calling thread: waking the
  // helpers would cost more than they save.
  static constexpr std::size_t kShortestRun = 4 * kBlock;
  // The powers of a block, and one more slot that AddPowersAvx2 reads past
  // its last value: a block of its own, so that no read of the sums meets
  // a write of the next block's powers by another thread.
  static constexpr std::size_t kPowersStride = 3 * kBlock + 1;

  // Whether the machine has the processors for the runner to gain.
  static bool Usable() noexcept { return Cores() >= 2; }

  // HelperCount: the helper threads beside the calling one; several runners
  // at once share the processors.
  TMomentsRunner(TMomentsStep& Step, TClassCounter& Classes, double ScaleBy,
                 int HelperCount = Helpers())
      : FStep(Step), FClasses(Classes), FScaleBy(ScaleBy),
        FAsides(static_cast<std::size_t>(HelperCount) + 1) {
    // A helper that cannot start leaves its blocks to the others and to the
    // calling thread, which can take them all.
    try {
      FThreads.reserve(static_cast<std::size_t>(HelperCount));
      for (int i = 0; i < HelperCount; ++i)
        FThreads.emplace_back([this, i] { HelperLoop(static_cast<std::size_t>(i) + 1); });
    } catch (const std::system_error&) {}
  }
  ~TMomentsRunner() {
    FStop.store(true, std::memory_order_relaxed);
    FJob.fetch_add(1, std::memory_order_release);
    FJob.notify_all();
    for (std::thread& t : FThreads) t.join();
  }
  TMomentsRunner(const TMomentsRunner&) = delete;
  TMomentsRunner& operator=(const TMomentsRunner&) = delete;

  // Takes the non-null values of the Count records of a run (kinds and bits
  // as the dataset keeps them) in record order, as the step's Consume would,
  // and returns how many it took. A value that fails raises its error,
  // with Failed set to its record in the run.
  long long Run(const unsigned char* Kinds, const std::uint64_t* Bits, std::size_t Count,
                std::size_t& Failed) {
    FKinds = Kinds;
    FBits = Bits;
    FReads = nullptr;
    return RunRecords(Count, Failed);
  }
  // The same over Count values already read (none null), as a field reads
  // them, before they are scaled.
  long long Run(const double* Reads, std::size_t Count, std::size_t& Failed) {
    FKinds = nullptr;
    FBits = nullptr;
    FReads = Reads;
    return RunRecords(Count, Failed);
  }

  // Helpers beside the calling thread, up to four: the powers and the class
  // counts take about four times as long as the sums.
  static int Helpers() noexcept { return static_cast<int>(std::clamp(Cores(), 3u, 6u)) - 2; }
  static unsigned Cores() noexcept {
    static const unsigned cores = std::thread::hardware_concurrency();
    return cores;
  }

private:
  long long RunRecords(std::size_t Count, std::size_t& Failed) {
    FCount = Count;
    FBlocks = (Count + kBlock - 1) / kBlock;
    if (FBlockCapacity < FBlocks) {
      const std::size_t slots = FBlocks * kBlock;
      FValues.resize(slots);
      FPowers.resize(FBlocks * kPowersStride);
      FBlockState = std::make_unique<TBlock[]>(FBlocks);
      FBlockCapacity = FBlocks;
    }
    FNextBlock.store(0, std::memory_order_relaxed);
    FAbort.store(false, std::memory_order_relaxed);
    FAside = FClasses.CanCountAside(Count);
    FBusy.store(static_cast<int>(FThreads.size()), std::memory_order_relaxed);
    const std::uint32_t job = FJob.load(std::memory_order_relaxed) + 1;
    FJob.store(job, std::memory_order_release);
    FJob.notify_all();

    long long taken = 0;
    std::size_t failedSlot = 0;
    std::exception_ptr error;
    double sums[3] = {FStep.Sum2, FStep.Sum3, FStep.Sum4};
    static const bool avx2 = __builtin_cpu_supports("avx2");
    for (std::size_t b = 0; b < FBlocks && !error; ++b) {
      AwaitBlock(b, job);
      const TBlock& block = FBlockState[b];
      const std::size_t first = b * kBlock;
      std::size_t j = 0;
      try {
        (avx2 ? AddPowersAvx2 : AddPowers)(sums, FPowers.data() + b * kPowersStride, block.Values,
                                           j);
      } catch (...) {
        error = std::current_exception();
      }
      if (!error && block.Error) error = block.Error;
      // Counted after their sums, as the step counts them: a count that
      // fails comes before any failure of a later value's sums.
      if (!FAside) {
        std::size_t k = first;
        try {
          for (; k < first + j; ++k) FClasses.Count(FValues[k]);
        } catch (...) {
          error = std::current_exception();
          j = k - first;
        }
      }
      taken += static_cast<long long>(j);
      if (error) failedSlot = first + j;
    }
    if (error) FAbort.store(true, std::memory_order_relaxed);
    AwaitHelpers();
    // In registers above: a sum that fails ends the step's pass, and what
    // the step holds then is never read.
    FStep.Sum2 = sums[0];
    FStep.Sum3 = sums[1];
    FStep.Sum4 = sums[2];
    if (FAside) {
      if (error) {
        // Read again: the values before the failing one read without fail.
        for (TClassCounter::TAside& aside : FAsides) aside = TClassCounter::TAside{};
        constexpr auto null = static_cast<unsigned char>(TWalkKind::Null);
        const std::size_t failed = RecordOfSlot(failedSlot);
        for (std::size_t i = 0; i < failed; ++i)
          if (!FKinds)
            FClasses.Count(ScaledValue(FReads[i], FScaleBy));
          else if (FKinds[i] != null)
            FClasses.Count(
                ScaledValue(WalkValue(static_cast<TWalkKind>(FKinds[i]), FBits[i]), FScaleBy));
      } else {
        for (TClassCounter::TAside& aside : FAsides) FClasses.AddAside(aside);
      }
    }
    if (error) {
      Failed = RecordOfSlot(failedSlot);
      std::rethrow_exception(error);
    }
    return taken;
  }

  // What the thread that worked out a block leaves for the sums: how many
  // values it took (the non-null ones before any failure), and the error of
  // the value that failed, if one did. Done holds the number of the run it
  // was worked out for.
  struct TBlock {
    std::atomic<std::uint32_t> Done{0};
    std::size_t Values = 0;
    std::exception_ptr Error;
  };

  // Worker is 0 for the calling thread, 1.. for the helpers: whose counts
  // aside take the block's values.
  void WorkBlock(std::size_t B, std::size_t Worker) {
    TBlock& block = FBlockState[B];
    const std::size_t first = B * kBlock;
    const std::size_t last = std::min(first + kBlock, FCount);
    constexpr auto null = static_cast<unsigned char>(TWalkKind::Null);
    const double mean = FStep.Mean;
    TClassCounter::TAside* aside = FAside ? &FAsides[Worker] : nullptr;
    double* const powers = FPowers.data() + B * kPowersStride - 3 * first;
    double* const values = FValues.data();
    std::size_t m = first;
    block.Error = nullptr;
    try {
      for (std::size_t i = first; i < last; ++i) {
        double read;
        if (!FKinds) {
          read = FReads[i];
        } else {
          if (FKinds[i] == null) continue;
          read = WalkValue(static_cast<TWalkKind>(FKinds[i]), FBits[i]);
        }
        const double v = ScaledValue(read, FScaleBy);
        const TDeviationPowers p = DeviationPowers(SubToDouble(v, mean));
        powers[3 * m] = p.P2;
        powers[3 * m + 1] = p.P3;
        powers[3 * m + 2] = p.P4;
        // Counted aside, the values need not be kept: the less a helper
        // writes to what other threads read, the less it waits for them.
        if (aside)
          FClasses.CountAside(v, *aside);
        else
          values[m] = v;
        ++m;
      }
    } catch (...) {
      block.Error = std::current_exception();
    }
    block.Values = m - first;
  }

  // Takes the next block not yet taken, if there is one.
  bool TakeBlock(std::uint32_t Job, std::size_t Worker) {
    if (FAbort.load(std::memory_order_relaxed)) return false;
    const std::size_t b = FNextBlock.fetch_add(1, std::memory_order_relaxed);
    if (b >= FBlocks) return false;
    WorkBlock(b, Worker);
    FBlockState[b].Done.store(Job, std::memory_order_release);
    FBlockState[b].Done.notify_all();
    return true;
  }

  void HelperLoop(std::size_t Worker) {
    std::uint32_t seen = 0;
    for (;;) {
      FJob.wait(seen, std::memory_order_acquire);
      seen = FJob.load(std::memory_order_acquire);
      if (FStop.load(std::memory_order_relaxed)) return;
      while (TakeBlock(seen, Worker)) {}
      if (FBusy.fetch_sub(1, std::memory_order_acq_rel) == 1) FBusy.notify_all();
    }
  }

  // The calling thread works out blocks itself while the one it needs next
  // is not ready, and waits only when every block is taken.
  void AwaitBlock(std::size_t B, std::uint32_t Job) {
    std::atomic<std::uint32_t>& done = FBlockState[B].Done;
    for (;;) {
      const std::uint32_t now = done.load(std::memory_order_acquire);
      if (now == Job) return;
      if (!TakeBlock(Job, 0)) done.wait(now, std::memory_order_acquire);
    }
  }

  void AwaitHelpers() {
    for (int now = FBusy.load(std::memory_order_acquire); now != 0;
         now = FBusy.load(std::memory_order_acquire))
      FBusy.wait(now, std::memory_order_acquire);
  }

  // The record in the run of a value's slot: blocks hold their values
  // together, nulls left out.
  std::size_t RecordOfSlot(std::size_t Slot) const {
    if (!FKinds) return Slot;
    const std::size_t first = Slot / kBlock * kBlock;
    std::size_t values = Slot - first;
    constexpr auto null = static_cast<unsigned char>(TWalkKind::Null);
    for (std::size_t i = first; i < FCount; ++i)
      if (FKinds[i] != null && values-- == 0) return i;
    return FCount - 1;
  }

  TMomentsStep& FStep;
  TClassCounter& FClasses;
  const double FScaleBy;

  // The run: written by the calling thread before it is handed over.
  const unsigned char* FKinds = nullptr;
  const std::uint64_t* FBits = nullptr;
  const double* FReads = nullptr; // in place of the kinds and bits
  std::size_t FCount = 0;
  std::size_t FBlocks = 0;
  bool FAside = false; // no count can fail: the workers count aside
  // Per slot (kBlock of them a block): a value (where it is not counted
  // aside), and its powers side by side.
  std::vector<double> FValues, FPowers;
  std::unique_ptr<TBlock[]> FBlockState;
  std::size_t FBlockCapacity = 0;
  // One for each worker, each on its own: the workers count at once.
  std::vector<TClassCounter::TAside> FAsides;

  std::atomic<std::uint32_t> FJob{0}; // the number of the run handed over
  std::atomic<bool> FStop{false};
  std::atomic<bool> FAbort{false}; // a value failed: no more blocks
  std::atomic<std::size_t> FNextBlock{0};
  std::atomic<int> FBusy{0}; // helpers not yet done with the run

  std::vector<std::thread> FThreads;
};

} // namespace kes::detail
