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

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
#include <thread>
#include <vector>

namespace kes::detail {

class TMomentsRunner {
public:
  // Records a block of the run holds: large enough that handing a block
  // over costs little beside its arithmetic, small enough that the sums can
  // start soon after the run does.
  static constexpr std::size_t kBlock = 2048;
  // Runs shorter than this are taken on the calling thread: waking the
  // helpers would cost more than they save.
  static constexpr std::size_t kShortestRun = 4 * kBlock;

  // Whether the machine has the processors for the runner to gain.
  static bool Usable() noexcept { return Cores() >= 2; }

  TMomentsRunner(TMomentsStep& Step, TClassCounter& Classes, double ScaleBy)
      : FStep(Step), FClasses(Classes), FScaleBy(ScaleBy),
        FAsides(static_cast<std::size_t>(Helpers()) + 1) {
    FThreads.reserve(static_cast<std::size_t>(Helpers()));
    for (int i = 0; i < Helpers(); ++i)
      FThreads.emplace_back([this, i] { HelperLoop(static_cast<std::size_t>(i) + 1); });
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
    FCount = Count;
    FBlocks = (Count + kBlock - 1) / kBlock;
    if (FBlockCapacity < FBlocks) {
      const std::size_t slots = FBlocks * kBlock;
      FValues.resize(slots);
      FP2.resize(slots);
      FP3.resize(slots);
      FP4.resize(slots);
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
    double s2 = FStep.Sum2, s3 = FStep.Sum3, s4 = FStep.Sum4;
    for (std::size_t b = 0; b < FBlocks && !error; ++b) {
      AwaitBlock(b, job);
      const TBlock& block = FBlockState[b];
      const std::size_t first = b * kBlock;
      std::size_t j = 0;
      try {
        for (; j < block.Values; ++j) {
          s2 = AddToDouble(s2, FP2[first + j]);
          s3 = AddToDouble(s3, FP3[first + j]);
          s4 = AddToDouble(s4, FP4[first + j]);
        }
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
    FStep.Sum2 = s2;
    FStep.Sum3 = s3;
    FStep.Sum4 = s4;
    if (FAside) {
      if (error) {
        for (TClassCounter::TAside& aside : FAsides) aside = TClassCounter::TAside{};
        for (std::size_t slot = 0; slot < failedSlot; ++slot)
          if (slot % kBlock < FBlockState[slot / kBlock].Values) FClasses.Count(FValues[slot]);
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

private:
  static unsigned Cores() noexcept {
    static const unsigned cores = std::thread::hardware_concurrency();
    return cores;
  }
  // Helpers beside the calling thread, up to four: the powers and the class
  // counts take about four times as long as the sums.
  static int Helpers() noexcept { return static_cast<int>(std::clamp(Cores(), 3u, 6u)) - 2; }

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
    TClassCounter::TAside& aside = FAsides[Worker];
    std::size_t m = first;
    block.Error = nullptr;
    try {
      for (std::size_t i = first; i < last; ++i) {
        if (FKinds[i] == null) continue;
        const double v =
            ScaledValue(WalkValue(static_cast<TWalkKind>(FKinds[i]), FBits[i]), FScaleBy);
        const TDeviationPowers p = DeviationPowers(SubToDouble(v, mean));
        FValues[m] = v;
        FP2[m] = p.P2;
        FP3[m] = p.P3;
        FP4[m] = p.P4;
        ++m;
        if (FAside) FClasses.CountAside(v, aside);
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
  std::size_t FCount = 0;
  std::size_t FBlocks = 0;
  bool FAside = false; // no count can fail: the workers count aside
  // Per slot (kBlock of them a block): a value and its powers.
  std::vector<double> FValues, FP2, FP3, FP4;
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
