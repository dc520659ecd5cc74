#pragma once
// The moments pass over a run of kept values on several threads, for a
// pass that nothing watches value by value. The work of one value splits
// three ways: its deviation powers depend on the value alone, the sums must
// take the powers in record order, and the class counts must take the
// values in record order only where a count can fail. So helpers work out
// the powers of blocks of the run in any order, the calling thread adds
// them up block by block in record order, and one more helper counts each
// value into the classes once the sums have taken it. Every value meets the
// same arithmetic in the same order as TMomentsStep::Consume gives it, so
// every figure is the same bit for bit, and so is a failure: the first
// value whose reading, powers, sums or classes fail stops the run with that
// value's error, with every value before it (and none after it) counted
// into the classes.
//
// Threading: a runner belongs to the thread that made it, which alone calls
// Run; its helpers live as long as it does and touch the step and the
// counter only inside Run, which returns (or raises) after they are done
// with the run.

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
  // Helpers that work out powers besides the calling thread.
  static int PowerHelpers() noexcept { return Cores() >= 4 ? 2 : 0; }

  TMomentsRunner(TMomentsStep& Step, TClassCounter& Classes, double ScaleBy)
      : FStep(Step), FClasses(Classes), FScaleBy(ScaleBy) {
    const int helpers = PowerHelpers();
    FThreads.reserve(static_cast<std::size_t>(helpers) + 1);
    for (int i = 0; i < helpers; ++i) FThreads.emplace_back([this] { PowerLoop(); });
    FThreads.emplace_back([this] { ClassLoop(); });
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
    if (FValues.size() < FBlocks * kBlock) {
      const std::size_t slots = FBlocks * kBlock;
      FValues.resize(slots);
      FP2.resize(slots);
      FP3.resize(slots);
      FP4.resize(slots);
      FBlockState = std::make_unique<TBlock[]>(FBlocks);
      FBlockCapacity = FBlocks;
    } else if (FBlockCapacity < FBlocks) {
      FBlockState = std::make_unique<TBlock[]>(FBlocks);
      FBlockCapacity = FBlocks;
    }
    FNextBlock.store(0, std::memory_order_relaxed);
    FAbort.store(false, std::memory_order_relaxed);
    FAllowed.store(0, std::memory_order_relaxed);
    FClassError = nullptr;
    FBusy.store(static_cast<int>(FThreads.size()), std::memory_order_relaxed);
    const std::uint32_t job = FJob.load(std::memory_order_relaxed) + 1;
    FJob.store(job, std::memory_order_release);
    FJob.notify_all();

    long long taken = 0;
    std::size_t failedSlot = 0;
    std::exception_ptr error;
    std::size_t b = 0;
    for (; b < FBlocks && !error; ++b) {
      AwaitBlock(b, job);
      const TBlock& block = FBlockState[b];
      const std::size_t first = b * kBlock;
      std::size_t j = 0;
      try {
        for (; j < block.Values; ++j) {
          FStep.Sum2 = AddToDouble(FStep.Sum2, FP2[first + j]);
          FStep.Sum3 = AddToDouble(FStep.Sum3, FP3[first + j]);
          FStep.Sum4 = AddToDouble(FStep.Sum4, FP4[first + j]);
        }
      } catch (...) {
        error = std::current_exception();
      }
      taken += static_cast<long long>(j);
      if (!error && block.Error) error = block.Error;
      if (error) {
        failedSlot = first + j;
        break;
      }
      Allow((b + 1) * kBlock, false);
    }
    if (error) FAbort.store(true, std::memory_order_relaxed);
    Allow(error ? failedSlot : FBlocks * kBlock, true);
    AwaitHelpers();
    if (FClassError) {
      error = FClassError;
      failedSlot = FClassFailedSlot;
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

  // What the helper that worked out a block's powers leaves for the sums:
  // how many values it took (the non-null ones before any failure), and the
  // error of the value that failed, if one did. Done holds the number of
  // the run it was worked out for.
  struct TBlock {
    std::atomic<std::uint32_t> Done{0};
    std::size_t Values = 0;
    std::exception_ptr Error;
  };

  static constexpr std::uint64_t kFinal = std::uint64_t{1} << 63;

  void PowerBlock(std::size_t B) {
    TBlock& block = FBlockState[B];
    const std::size_t first = B * kBlock;
    const std::size_t last = std::min(first + kBlock, FCount);
    constexpr auto null = static_cast<unsigned char>(TWalkKind::Null);
    const double mean = FStep.Mean;
    std::size_t m = first;
    block.Error = nullptr;
    try {
      for (std::size_t i = first; i < last; ++i) {
        if (FKinds[i] == null) continue;
        const double v = ScaledValue(WalkValue(static_cast<TWalkKind>(FKinds[i]), FBits[i]), FScaleBy);
        const TDeviationPowers p = DeviationPowers(SubToDouble(v, mean));
        FValues[m] = v;
        FP2[m] = p.P2;
        FP3[m] = p.P3;
        FP4[m] = p.P4;
        ++m;
      }
    } catch (...) {
      block.Error = std::current_exception();
    }
    block.Values = m - first;
  }

  // Takes blocks until none is left, then reports itself done with the run.
  bool TakeBlock(std::uint32_t Job) {
    if (FAbort.load(std::memory_order_relaxed)) return false;
    const std::size_t b = FNextBlock.fetch_add(1, std::memory_order_relaxed);
    if (b >= FBlocks) return false;
    PowerBlock(b);
    FBlockState[b].Done.store(Job, std::memory_order_release);
    FBlockState[b].Done.notify_all();
    return true;
  }

  void PowerLoop() {
    std::uint32_t seen = 0;
    while (AwaitJob(seen)) {
      while (TakeBlock(seen)) {
      }
      Release();
    }
  }

  // The calling thread works out blocks itself while the one it needs next
  // is not ready, and waits only when every block is taken.
  void AwaitBlock(std::size_t B, std::uint32_t Job) {
    std::atomic<std::uint32_t>& done = FBlockState[B].Done;
    for (;;) {
      const std::uint32_t now = done.load(std::memory_order_acquire);
      if (now == Job) return;
      if (!TakeBlock(Job)) done.wait(now, std::memory_order_acquire);
    }
  }

  void ClassLoop() {
    std::uint32_t seen = 0;
    while (AwaitJob(seen)) {
      std::size_t b = 0, j = 0; // the next value: block, and value in it
      for (;;) {
        const std::uint64_t state = FAllowed.load(std::memory_order_acquire);
        const std::size_t allowed = static_cast<std::size_t>(state & ~kFinal);
        bool failed = false;
        while (b < FBlocks && b * kBlock + j < allowed) {
          const std::size_t first = b * kBlock;
          const std::size_t end = std::min(FBlockState[b].Values, allowed - first);
          try {
            for (; j < end; ++j) FClasses.Count(FValues[first + j]);
          } catch (...) {
            FClassError = std::current_exception();
            FClassFailedSlot = first + j;
            failed = true;
            break;
          }
          if (j < FBlockState[b].Values) break;
          ++b;
          j = 0;
        }
        if (failed || (state & kFinal)) break;
        FAllowed.wait(state, std::memory_order_acquire);
      }
      Release();
    }
  }

  // Lets the class counting take the values before Slot; Final: and no more.
  void Allow(std::size_t Slot, bool Final) {
    FAllowed.store(Slot | (Final ? kFinal : 0), std::memory_order_release);
    FAllowed.notify_all();
  }

  bool AwaitJob(std::uint32_t& Seen) {
    FJob.wait(Seen, std::memory_order_acquire);
    Seen = FJob.load(std::memory_order_acquire);
    return !FStop.load(std::memory_order_relaxed);
  }

  void Release() {
    if (FBusy.fetch_sub(1, std::memory_order_acq_rel) == 1) FBusy.notify_all();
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
  // Per slot (kBlock of them a block): a value and its powers.
  std::vector<double> FValues, FP2, FP3, FP4;
  std::unique_ptr<TBlock[]> FBlockState;
  std::size_t FBlockCapacity = 0;

  std::atomic<std::uint32_t> FJob{0}; // the number of the run handed over
  std::atomic<bool> FStop{false};
  std::atomic<bool> FAbort{false}; // a value failed: no more blocks
  std::atomic<std::size_t> FNextBlock{0};
  std::atomic<int> FBusy{0}; // helpers not yet done with the run
  // The slot before which the class counting may take values, and kFinal
  // once that is the run's last word.
  std::atomic<std::uint64_t> FAllowed{0};
  std::exception_ptr FClassError;
  std::size_t FClassFailedSlot = 0;

  std::vector<std::thread> FThreads;
};

} // namespace kes::detail
