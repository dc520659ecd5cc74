// The figure sets of several fields, or of the groups of a field, made in one
// walk of the dataset per pass for all of them. Each field or group is a
// subject with its own passes' state (internal/SubjectStatistics.h); a walk
// hands every record's values to the subjects that wait for a pass, and the
// figure set's steps run on each subject until none waits. A summary of
// five fields costs two walks, not ten; one of a thousand groups two walks,
// not a thousand queries.

#include <kestrel/components/KesFigures.h>

#include "internal/PassGuard.h"
#include "internal/Passes.h"
#include "internal/SubjectStatistics.h"

#include <kestrel/components/KesGaugeLazy.h>
#include <kestrel/components/KesQuery.h>
#include <kestrel/components/KesTable.h>
#include <kestrel/components/KesText.h>
#include <kestrel/platform/rtl/Dialogs.h>
#include <kestrel/platform/rtl/Screen.h>
#include <kestrel/platform/rtl/SysUtils.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

namespace kes {

namespace detail {

struct TPassAccess {
  template <class TStats> static const std::string*& Running(TStats& Stats) {
    return Stats.FRunningPass;
  }
  template <class TStats> static const std::shared_ptr<bool>& Alive(TStats& Stats) {
    return Stats.FAlive;
  }
};

} // namespace detail

namespace {

using detail::TPassKind;
using detail::TPassNeeded;
using detail::TSubjectStatistics;

double Fraction(long long Done, int RecordCount) {
  if (RecordCount <= 0) return 0;
  return static_cast<double>(Done) / RecordCount;
}

const std::string& PassText(TPassKind Kind) {
  switch (Kind) {
  case TPassKind::Load: return detail::kLoadingText;
  case TPassKind::Moments: return detail::kMomentsText;
  case TPassKind::Variance: return detail::kVarianceText;
  case TPassKind::Skew: return detail::kSkewText;
  case TPassKind::Kurtosis: return detail::kKurtosisText;
  case TPassKind::Classes: break;
  }
  return detail::kClassesText;
}

// A group's key: equal for values the database takes as equal. On SQLite an
// integer and a real compare by their numeric values, so a whole real that
// an integer can hold is keyed as that integer; text and binary data
// compare by their bytes, and neither equals a number.
std::string GroupKey(const TField& Field, TGroupValue& Shown) {
  using TClass = TField::TValueClass;
  const TClass cls = Field.ValueClass();
  if (cls == TClass::Null) {
    Shown = {TGroupValue::Null, {}};
    return "N";
  }
  std::string text = Field.AsString();
  std::string key;
  switch (cls) {
  case TClass::Integer:
    Shown.Kind = TGroupValue::Integer;
    key = "I" + text;
    break;
  case TClass::Real: {
    Shown.Kind = TGroupValue::Real;
    double v = 0;
    std::from_chars(text.data(), text.data() + text.size(), v);
    // 2^63 is past the integers; -2^63 is one of them.
    if (v == std::floor(v) && v >= -9223372036854775808.0 && v < 9223372036854775808.0)
      key = "I" + std::to_string(static_cast<long long>(v));
    else
      key = "R" + text;
    break;
  }
  case TClass::Text:
    Shown.Kind = TGroupValue::Text;
    // A server's values come as text, of one type per column: an integer
    // column's are shown as the numbers they are.
    if (Field.DataSet().ServerRows() &&
        (dynamic_cast<const TIntegerField*>(&Field) || dynamic_cast<const TLargeintField*>(&Field)))
      Shown.Kind = TGroupValue::Integer;
    key = "T" + text;
    break;
  default:
    Shown.Kind = TGroupValue::Blob;
    key = "B" + text;
    break;
  }
  Shown.Shown = std::move(text);
  return key;
}

// A few threads that run one task together: Start has each of them call
// Task(w), for w from 0 to Count() - 1; Wait returns when all are done (and
// raises what a task raised). With one, Start runs the task itself. The subjects' arithmetic is independent, so
// each worker takes its share of the subjects.
class TWorkers {
public:
  explicit TWorkers(unsigned Count) : FCount(Count) {
    if (Count > 1)
      for (unsigned w = 0; w < Count; ++w) FThreads.emplace_back([this, w] { Serve(w); });
  }
  ~TWorkers() {
    {
      const std::lock_guard<std::mutex> lock(FMutex);
      FStop = true;
    }
    FStart.notify_all();
    for (std::thread& t : FThreads) t.join();
  }
  TWorkers(const TWorkers&) = delete;
  TWorkers& operator=(const TWorkers&) = delete;

  unsigned Count() const noexcept { return FCount; }

  void Start(std::function<void(unsigned)> Task) {
    Wait();
    if (FCount == 1) return Task(0);
    {
      const std::lock_guard<std::mutex> lock(FMutex);
      FTask = std::move(Task);
      FPending = FCount;
      ++FGeneration;
    }
    FStart.notify_all();
  }
  void Wait() {
    std::unique_lock<std::mutex> lock(FMutex);
    FDone.wait(lock, [&] { return FPending == 0; });
    if (FError) std::rethrow_exception(std::exchange(FError, nullptr));
  }

private:
  void Serve(unsigned W) {
    std::uint64_t seen = 0;
    for (;;) {
      const std::function<void(unsigned)>* task;
      {
        std::unique_lock<std::mutex> lock(FMutex);
        FStart.wait(lock, [&] { return FStop || FGeneration != seen; });
        if (FStop) return;
        seen = FGeneration;
        task = &FTask;
      }
      std::exception_ptr error;
      try {
        (*task)(W);
      } catch (...) {
        error = std::current_exception();
      }
      {
        const std::lock_guard<std::mutex> lock(FMutex);
        if (error && !FError) FError = error;
        --FPending;
      }
      FDone.notify_all();
    }
  }

  unsigned FCount;
  std::vector<std::thread> FThreads;
  std::mutex FMutex;
  std::condition_variable FStart, FDone;
  std::uint64_t FGeneration = 0;
  unsigned FPending = 0;
  std::function<void(unsigned)> FTask;
  std::exception_ptr FError;
  bool FStop = false;
};

// The records a walk reads in one go before it hands their values on, and
// while a dialog or a hook follows it, between two reports.
constexpr std::size_t kBatchRecords = std::size_t{1} << 16;
constexpr std::size_t kReportedRecords = 4096;
// Values handed on at most between two reports of a later walk.
constexpr std::size_t kReportedValues = std::size_t{1} << 18;
// The values the first walk read are kept for the later walks, as the
// dataset keeps the column of a one-field summary, where all of them fit
// in four times what a dataset keeps of its rows in memory (64 MiB unless
// set); otherwise the later walks read the dataset again.
std::size_t KeptValuesBound() noexcept { return 4 * TDataSet::KeptRowsMemory(); }

// The values a walk has read for one subject since it last handed them on,
// in record order: written by the walk's thread, then read by a worker
// while the walk writes the subject's other stage. The room stays from one
// batch to the next, so the walk writes to memory it has written before.
class TStage {
public:
  std::size_t Size() const noexcept { return FSize; }
  std::span<const double> Values() const noexcept { return {FData.get(), FSize}; }
  // Where the next values go, and how many fit there (at least one).
  double* Room(std::size_t& Fits) {
    if (FSize == FCapacity) Reserve(std::max<std::size_t>(16, 2 * FCapacity));
    Fits = FCapacity - FSize;
    return FData.get() + FSize;
  }
  // N values were written at Room.
  void Wrote(std::size_t N) noexcept { FSize += N; }
  void Push(double Value) {
    std::size_t fits;
    *Room(fits) = Value;
    Wrote(1);
  }
  void Reserve(std::size_t Count) {
    if (Count <= FCapacity) return;
    auto grown = std::make_unique_for_overwrite<double[]>(Count);
    if (FSize > 0) std::copy(FData.get(), FData.get() + FSize, grown.get());
    FData = std::move(grown);
    FCapacity = Count;
  }
  void Reset() noexcept { FSize = 0; }
  void Free() noexcept {
    FData.reset();
    FSize = FCapacity = 0;
  }

private:
  std::unique_ptr<double[]> FData;
  std::size_t FSize = 0;
  std::size_t FCapacity = 0;
};

// The values of one subject that the first walk keeps, in record order, in
// chunks that never move: a worker appends what it was handed, and the
// later walks hand them on span by span. Chunks grow from a few values (a
// group may hold few) to kChunkValues.
class TValueRun {
public:
  static constexpr std::size_t kChunkValues = std::size_t{1} << 16;

  std::size_t Size() const noexcept { return FSize; }
  void Append(std::span<const double> Values) {
    while (!Values.empty()) {
      if (FChunks.empty() || FChunks.back().Count == FChunks.back().Capacity) AddChunk();
      TChunk& last = FChunks.back();
      const std::size_t n = std::min(Values.size(), last.Capacity - last.Count);
      std::copy_n(Values.data(), n, last.Values.get() + last.Count);
      last.Count += n;
      FSize += n;
      Values = Values.subspan(n);
    }
  }
  // The values from From to To, chunk by chunk.
  void Spans(std::size_t From, std::size_t To, std::vector<std::span<const double>>& Out) const {
    std::size_t start = 0;
    for (const TChunk& c : FChunks) {
      const std::size_t end = start + c.Count;
      if (From < end && start < To) {
        const std::size_t a = std::max(From, start), b = std::min(To, end);
        Out.emplace_back(c.Values.get() + (a - start), b - a);
      }
      start = end;
    }
  }
  void Clear() noexcept {
    FChunks.clear();
    FSize = 0;
  }

private:
  struct TChunk {
    std::unique_ptr<double[]> Values;
    std::size_t Capacity = 0;
    std::size_t Count = 0;
  };
  void AddChunk() {
    TChunk c;
    c.Capacity = std::clamp<std::size_t>(FSize, 16, kChunkValues);
    c.Values = std::make_unique_for_overwrite<double[]>(c.Capacity);
    FChunks.push_back(std::move(c));
  }

  std::vector<TChunk> FChunks;
  std::size_t FSize = 0;
};

struct TSubject {
  TSubject(const std::string& Field, double ScaleBy, Word FreqClasses, std::uint32_t Limit,
           bool KeepAll, detail::TMedianScratch& Scratch)
      : Stats(Field, ScaleBy, FreqClasses, Limit, KeepAll, Scratch) {}
  TSubjectStatistics Stats;
  TFigures Figures;
  bool Done = false;
  std::string Failure;
  TGroupValue Group;
  // Its pass is walked now.
  bool InWalk = false;
  // Its values read in this walk, nulls left out: the walk fills
  // Staged[Stage] while a worker takes the other. What the first walk
  // read is kept in Values, where Kept.
  TStage Staged[2];
  unsigned Stage = 0;
  TValueRun Values;
  bool Kept = false;
  // A read of its value failed in this walk: it is fed no more, and takes
  // the error after its values.
  bool ReadFailed = false;
  std::exception_ptr ReadError;
};

template <class TStats> class TSharedWalk {
public:
  TSharedWalk(TStats& Data, const std::vector<std::string>& Fields, const TFigureOptions& Options,
              const std::string* GroupColumn)
      : FData(Data), FNames(Fields), FOptions(Options),
        FGroupColumn(GroupColumn ? *GroupColumn : std::string()), FGrouped(GroupColumn) {}

  std::vector<TFigures> Run() {
    // A closed dataset, or a field it lacks, raises here, before any walk.
    for (const std::string& name : FNames) FFields.push_back(&FData.FieldByName(name));
    if (FGrouped) {
      FGroupField = FData.FindField(FGroupColumn);
      if (!FGroupField) throw EDatabaseError("Column '" + FGroupColumn + "' to group by not found");
    }
    bool accepted = false;
    if (FData.ShowCalcProgress() == TBoolPlus::Prompt && FData.RecordCount() > 1000) {
      const detail::TPassScope scope = Scope(detail::kLoadingText);
      const TModalResult answer =
          MessageDlg(detail::kLargeDatasetQuestion, TMsgDlgType::mtConfirmation, mbYes | mbNo);
      scope.Check();
      accepted = answer == mrYes;
    }
    FShow = FData.ShowCalcProgress() == TBoolPlus::Always || accepted;
    if (FGrouped) {
      // The groups are found in the first walk, each starting its first
      // pass at its first record.
      Walk(TPassKind::Load, true);
    } else {
      for (std::size_t i = 0; i < FNames.size(); ++i) AddSubject(i, {});
    }
    while (const auto kind = RunSteps()) Walk(*kind, false);
    // The kept values go on the workers, each freeing its subjects', while
    // the figures are put together.
    if (FWorkers) {
      const unsigned workers = FWorkers->Count();
      FWorkers->Start([this, workers](unsigned W) {
        for (std::size_t i = W; i < FSubjects.size(); i += workers) FSubjects[i]->Values.Clear();
      });
    }
    std::vector<TFigures> out;
    out.reserve(FSubjects.size());
    for (const auto& s : FSubjects) {
      TFigures f = s->Failure.empty() ? std::move(s->Figures) : TFigures{};
      if (!s->Failure.empty()) {
        f.Field = s->Stats.StatFieldName();
        f.Scale = FData.ScaleBy();
        f.ExactMedian = FOptions.ExactMedian;
        f.Failure = s->Failure;
      }
      detail::IdentifyData(f, FData);
      f.GroupColumn = FGroupColumn;
      f.Group = s->Group;
      out.push_back(std::move(f));
    }
    if (FWorkers) FWorkers->Wait();
    return out;
  }

private:
  void AddSubject(std::size_t Field, const TGroupValue& Group) {
    if (!FScratch) FScratch = std::make_unique<detail::TMedianScratch>();
    auto s =
        std::make_unique<TSubject>(FNames[Field], FData.ScaleBy(), FData.FreqClasses(),
                                   FData.WideCounts() ? detail::kWideLimit : detail::kNarrowLimit,
                                   FOptions.ExactMedian, *FScratch);
    s->Group = Group;
    FSubjects.push_back(std::move(s));
  }

  // Runs the steps of every subject not done; the kind of pass the first
  // one that waits needs, or none when all are done. Each subject that
  // waits starts its pass for the next walk.
  std::optional<TPassKind> RunSteps() {
    std::optional<TPassKind> first;
    for (const auto& s : FSubjects) {
      if (s->Done) continue;
      try {
        s->Figures = detail::CollectSubject(s->Stats, FOptions);
        s->Done = true;
        s->Stats.Release();
      } catch (const TPassNeeded& need) {
        s->Stats.BeginPass(need.Kind);
        if (!first) first = need.Kind;
      } catch (const Exception& e) {
        s->Failure = e.Message();
        s->Done = true;
        s->Stats.Release();
      }
    }
    return first;
  }

  // The index of the first subject of the present record's group; in the
  // first walk a new value makes a new group.
  std::size_t GroupOf(bool Discover) {
    TGroupValue shown;
    const std::string key = GroupKey(*FGroupField, shown);
    const auto found = FGroups.find(key);
    if (found != FGroups.end()) return found->second;
    if (!Discover)
      throw Exception("The groups of column '" + FGroupColumn +
                      "' changed between the passes of the summary");
    if (FGroups.size() >= static_cast<std::size_t>(FOptions.MaxGroups))
      throw Exception("Column '" + FGroupColumn + "' has more than " +
                      IntToStr(FOptions.MaxGroups) + " groups, the most a summary takes");
    const std::size_t first = FSubjects.size();
    for (std::size_t i = 0; i < FNames.size(); ++i) {
      AddSubject(i, shown);
      FSubjects.back()->Stats.BeginPass(TPassKind::Load);
      FSubjects.back()->InWalk = true;
    }
    FGroups.emplace(key, first);
    return first;
  }

  // The walk is the component's running pass while it lasts, as its own
  // passes are: a callback that would start another pass on it is refused,
  // and a component destroyed from a callback ends the walk.
  detail::TPassScope Scope(const std::string& Text) {
    return {detail::TPassAccess::Running(FData), detail::TPassAccess::Alive(FData), Text};
  }

  std::string Title() const {
    std::string names;
    for (const std::string& n : FNames) names += (names.empty() ? "" : ", ") + n;
    std::string title = "Summary of " + kes::DataName(FData) + " " + names;
    if (FGrouped) title += " by " + FGroupColumn;
    return title;
  }
  // What every walk holds while it runs: the pass's name on the component,
  // its dialog (or the hourglass) and the dataset's controls disabled; the
  // guard puts the dataset back when a walk fails. Finish ends the passes
  // of the subjects and takes the rest down, in the components' order.
  class TWalkFrame {
  public:
    TWalkFrame(TSharedWalk& Walk, const std::string& Text)
        : FWalk(Walk), FScope(Walk.Scope(Text)), FDialog(std::make_unique<TLazyGaugeDlg>()),
          FGuard(Walk.FData, FScope.AliveFlag()) {
      FDialog->SetLabels(Walk.Title());
      if (Walk.FShow)
        FDialog->Show();
      else
        Screen().SetCursor(crHourGlass);
      FScope.Check();
      FGuard.DisableControls();
    }
    bool Reporting() const noexcept { return FDialog->Reporting(); }
    void Report(GaugeKind Kind, double Fraction, const std::string& Text) {
      if (!FDialog->Reporting()) return;
      FDialog->SetGaugeProgress(Kind, Fraction, Text);
      FScope.Check();
    }
    void Finish() {
      FGuard.EnableControls();
      for (const auto& s : FWalk.FSubjects) s->Stats.EndPass();
      FDialog.reset();
      Screen().SetCursor(crDefault);
      FScope.Check();
    }

  private:
    TSharedWalk& FWalk;
    const detail::TPassScope FScope;
    std::unique_ptr<TLazyGaugeDlg> FDialog;
    detail::TPassGuard FGuard;
  };

  void StartWorkers() {
    if (FWorkers) return;
    // Groups found later share the workers of the first ones.
    const std::size_t subjects = FGrouped ? 16 : FSubjects.size();
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    FWorkers = std::make_unique<TWorkers>(
        static_cast<unsigned>(std::min<std::size_t>({subjects, cores, 8})));
    // The processors the workers leave go to the fields' moments passes,
    // shared out among them. Groups take none: there may be thousands, each
    // with its own helpers.
    if (FGrouped || !detail::TMomentsRunner::Usable()) return;
    const unsigned each = cores / FWorkers->Count();
    const int helpers = static_cast<int>(std::min(each, 5u)) - 1;
    for (const auto& s : FSubjects) s->Stats.SetRunHelpers(helpers);
  }

  // A later walk over the values the first one kept: the same values in
  // the same order, without the dataset's decoding. Each worker takes its
  // subjects' values in a row; with a dialog or a hook to tell, a share of
  // them at a time.
  void Replay(TPassKind Kind) {
    const std::string& text = PassText(Kind);
    TWalkFrame frame(*this, text);
    std::size_t most = 0;
    for (const auto& s : FSubjects)
      if (s->InWalk) most = std::max(most, s->Values.Size());
    const std::size_t share = frame.Reporting() ? kReportedValues : most;
    for (std::size_t from = 0; from < most; from += share) {
      const std::size_t to = std::min(most, from + share);
      BeginHanding();
      for (std::size_t i = 0; i < FSubjects.size(); ++i)
        if (FSubjects[i]->InWalk) HandOn(i, from, to);
      FinishHanding();
      FWorkers->Wait();
      frame.Report(GaugeKind::Round, static_cast<double>(to) / static_cast<double>(most), text);
    }
    frame.Finish();
  }

  void Walk(TPassKind Kind, bool Discover) {
    // The workers change whether a subject is active as they go: the walk
    // reads only what it knew at its start.
    bool replay = Kind != TPassKind::Load;
    for (const auto& s : FSubjects) {
      s->InWalk = s->Stats.Active();
      if (s->InWalk && !s->Kept) replay = false;
    }
    StartWorkers();
    if (replay) return Replay(Kind);
    const std::string& text = PassText(Kind);
    const GaugeKind gauge = Kind == TPassKind::Load ? GaugeKind::Horizontal : GaugeKind::Round;
    TWalkFrame frame(*this, text);
    for (const auto& s : FSubjects) {
      if (!s->InWalk) continue;
      s->ReadFailed = false;
      s->ReadError = nullptr;
      s->Values.Clear();
      s->Staged[0].Reset();
      s->Staged[1].Reset();
      s->Stage = 0;
      s->Kept = false;
    }
    // What the first walk reads is kept while all of it fits.
    FKeeping = Kind == TPassKind::Load;
    FKeepFailed = false;
    FData.First();
    try {
      if (FGrouped)
        WalkGroups(Kind, Discover, frame, gauge, text);
      else
        WalkFields(Kind, frame, gauge, text);
      Hand();
      FWorkers->Wait();
    } catch (...) {
      // Nothing may take what goes with the walk.
      try {
        FWorkers->Wait();
      } catch (...) {}
      throw;
    }
    if (FKeepFailed) FKeeping = false;
    for (const auto& s : FSubjects) {
      if (!s->InWalk) continue;
      s->Kept = FKeeping && !s->ReadFailed;
      if (!s->Kept) s->Values.Clear();
      s->Staged[0].Free();
      s->Staged[1].Free();
    }
    FKeeping = false;
    FData.First();
    frame.Finish();
    if (Kind == TPassKind::Load) PrepareMedians();
  }

  // The medians of the subjects whose first pass ended, each sorting its
  // store on a worker, rather than one after the other in their steps.
  void PrepareMedians() {
    const unsigned workers = FWorkers->Count();
    while (FWorkerScratch.size() < workers)
      FWorkerScratch.push_back(std::make_unique<detail::TMedianScratch>());
    FWorkers->Start([this, workers](unsigned W) {
      for (std::size_t i = W; i < FSubjects.size(); i += workers)
        if (FSubjects[i]->InWalk) FSubjects[i]->Stats.PrepareMedian(*FWorkerScratch[W]);
    });
    FWorkers->Wait();
  }

  // Reads the values of the current record for the subjects from Base on,
  // one a field, through the fields; the values read.
  std::size_t ReadRecord(TPassKind Kind, std::size_t Base) {
    std::size_t read = 0;
    for (std::size_t i = 0; i < FFields.size(); ++i) {
      TSubject& s = *FSubjects[Base + i];
      if (!s.InWalk || s.ReadFailed) continue;
      if (Kind == TPassKind::Load) s.Stats.CountRecords(1);
      const TField& field = *FFields[i];
      if (field.IsNull()) continue;
      double value;
      try {
        value = field.AsFloat();
      } catch (...) {
        s.ReadError = std::current_exception();
        s.ReadFailed = true;
        continue;
      }
      s.Staged[s.Stage].Push(value);
      ++read;
    }
    return read;
  }

  void WalkGroups(TPassKind Kind, bool Discover, TWalkFrame& Frame, GaugeKind Gauge,
                  const std::string& Text) {
    long long rows = 0;
    std::size_t unhanded = 0;
    for (; !FData.Eof(); FData.Next()) {
      ++rows;
      unhanded += ReadRecord(Kind, GroupOf(Discover));
      if (unhanded >= kBatchRecords) {
        Hand();
        unhanded = 0;
      }
      if (Frame.Reporting()) Frame.Report(Gauge, Fraction(rows, FData.RecordCount()), Text);
    }
  }

  // The fields' values of many records at a time, in a row from the
  // dataset into each subject's values; a record with a value that only
  // its field can read (a text) is read through the fields.
  void WalkFields(TPassKind Kind, TWalkFrame& Frame, GaugeKind Gauge, const std::string& Text) {
    std::vector<TSubject*> readers;
    std::vector<const TField*> fields;
    std::vector<double*> into;
    std::vector<std::size_t> written;
    const auto gather = [&] {
      readers.clear();
      fields.clear();
      for (std::size_t i = 0; i < FSubjects.size(); ++i)
        if (FSubjects[i]->InWalk && !FSubjects[i]->ReadFailed) {
          readers.push_back(FSubjects[i].get());
          fields.push_back(FFields[i]);
        }
      into.resize(readers.size());
      written.resize(readers.size());
    };
    gather();
    for (TSubject* s : readers)
      for (TStage& stage : s->Staged) stage.Reserve(kBatchRecords);
    // Where nothing follows the walk record by record, the dataset may read
    // the fields on threads of its own, those the workers leave.
    if (!Frame.Reporting() && !fields.empty()) {
      const unsigned cores = std::thread::hardware_concurrency();
      const unsigned busy = FWorkers->Count() + 1;
      if (cores > busy + 1)
        FData.ReadInParallel(fields.data(), fields.size(), std::min(cores - busy, 6u));
    }
    long long rows = 0;
    std::size_t unhanded = 0;
    while (!FData.Eof()) {
      const std::size_t batch = Frame.Reporting() ? kReportedRecords : kBatchRecords;
      // No more records than every subject's room holds.
      std::size_t most = batch - std::min(unhanded, batch - 1);
      for (std::size_t k = 0; k < readers.size(); ++k) {
        std::size_t fits = 0;
        into[k] = readers[k]->Staged[readers[k]->Stage].Room(fits);
        written[k] = 0;
        most = std::min(most, fits);
      }
      const std::size_t read =
          FData.ReadNumbers(fields.data(), fields.size(), most, into.data(), written.data());
      for (std::size_t k = 0; k < readers.size(); ++k) {
        readers[k]->Staged[readers[k]->Stage].Wrote(written[k]);
        if (Kind == TPassKind::Load) readers[k]->Stats.CountRecords(static_cast<long long>(read));
      }
      rows += static_cast<long long>(read);
      unhanded += read;
      if (read < most && !FData.Eof()) {
        ReadRecord(Kind, 0);
        FData.Next();
        ++rows;
        ++unhanded;
        if (std::any_of(readers.begin(), readers.end(), [](TSubject* s) { return s->ReadFailed; }))
          gather();
      }
      if (unhanded >= batch) {
        Hand();
        unhanded = 0;
      }
      if (Frame.Reporting()) Frame.Report(Gauge, Fraction(rows, FData.RecordCount()), Text);
    }
  }

  // Hands the values read since the last hand-off to their subjects, each
  // worker taking its share of the subjects, and keeping them in the first
  // walk, while the walk reads on into the subjects' other stages. The
  // first walk stops keeping where what it holds would pass
  // KeptValuesBound().
  struct THanding {
    std::size_t Subject;
    TSubjectStatistics* Stats;
    std::size_t FirstSpan, Spans;
    std::exception_ptr Error;
    TValueRun* Keep; // where the values are kept, or none
  };
  void Hand() {
    BeginHanding();
    if (FKeeping) {
      std::size_t held = 0;
      for (const auto& s : FSubjects)
        if (s->InWalk) held += s->Values.Size() + s->Staged[s->Stage].Size();
      if (FKeepFailed || held > KeptValuesBound() / sizeof(double)) {
        FKeeping = false;
        for (const auto& s : FSubjects)
          if (s->InWalk) s->Values.Clear();
      }
    }
    for (std::size_t i = 0; i < FSubjects.size(); ++i) {
      TSubject& s = *FSubjects[i];
      if (!s.InWalk) continue;
      TStage& full = s.Staged[s.Stage];
      s.Stage ^= 1;
      s.Staged[s.Stage].Reset(); // taken in the last hand-off
      const std::size_t first = FHandedSpans.size();
      if (full.Size() > 0) FHandedSpans.push_back(full.Values());
      if (FHandedSpans.size() == first && !s.ReadError) continue;
      FHanding.push_back({i, &s.Stats, first, FHandedSpans.size() - first,
                          std::exchange(s.ReadError, nullptr), FKeeping ? &s.Values : nullptr});
    }
    FinishHanding();
  }

  // What the workers take in one go: for each subject, its values from the
  // spans listed, then the error of the read that failed after them. Built
  // while no worker runs, read by the workers only, so that the walk may
  // go on reading values and finding subjects meanwhile.
  void BeginHanding() {
    FWorkers->Wait();
    FHanding.clear();
    FHandedSpans.clear();
  }
  // The kept values of Subject from From to To.
  void HandOn(std::size_t Subject, std::size_t From, std::size_t To) {
    const std::size_t first = FHandedSpans.size();
    if (From < To) FSubjects[Subject]->Values.Spans(From, To, FHandedSpans);
    if (FHandedSpans.size() == first) return;
    FHanding.push_back({Subject, &FSubjects[Subject]->Stats, first, FHandedSpans.size() - first,
                        nullptr, nullptr});
  }
  void FinishHanding() {
    if (FHanding.empty()) return;
    const unsigned workers = FWorkers->Count();
    FWorkers->Start([this, workers](unsigned W) {
      for (const THanding& h : FHanding) {
        if (h.Subject % workers != W) continue;
        for (std::size_t k = 0; k < h.Spans; ++k) {
          h.Stats->Take(FHandedSpans[h.FirstSpan + k]);
          if (h.Keep && !FKeepFailed) try {
              h.Keep->Append(FHandedSpans[h.FirstSpan + k]);
            } catch (...) {
              // Keeping is an aid: without memory for it, the later walks
              // read the dataset again.
              FKeepFailed = true;
            }
        }
        if (h.Error) h.Stats->FailWith(h.Error);
      }
    });
  }

  TStats& FData;
  std::vector<std::string> FNames;
  TFigureOptions FOptions;
  std::string FGroupColumn;
  bool FGrouped;
  std::vector<const TField*> FFields;
  const TField* FGroupField = nullptr;
  bool FShow = false;
  std::unique_ptr<detail::TMedianScratch> FScratch;
  std::vector<std::unique_ptr<TSubject>> FSubjects;
  std::unordered_map<std::string, std::size_t> FGroups;
  std::unique_ptr<TWorkers> FWorkers;
  std::vector<std::unique_ptr<detail::TMedianScratch>> FWorkerScratch;
  std::vector<THanding> FHanding;
  std::vector<std::span<const double>> FHandedSpans;
  // The first walk keeps what it reads while it runs; the later walks
  // replay it where it kept every value of their subjects.
  bool FKeeping = false;
  std::atomic<bool> FKeepFailed = false;
};

} // namespace

std::vector<TFigures> FiguresOf(TKestrelTable& Table, const std::vector<std::string>& Fields,
                                const TFigureOptions& Options) {
  return TSharedWalk<TKestrelTable>(Table, Fields, Options, nullptr).Run();
}

std::vector<TFigures> FiguresOf(TKestrelQuery& Query, const std::vector<std::string>& Fields,
                                const TFigureOptions& Options) {
  return TSharedWalk<TKestrelQuery>(Query, Fields, Options, nullptr).Run();
}

std::vector<TFigures> GroupFiguresOf(TKestrelTable& Table, const std::string& GroupColumn,
                                     const std::vector<std::string>& Fields,
                                     const TFigureOptions& Options) {
  return TSharedWalk<TKestrelTable>(Table, Fields, Options, &GroupColumn).Run();
}

std::vector<TFigures> GroupFiguresOf(TKestrelQuery& Query, const std::string& GroupColumn,
                                     const std::vector<std::string>& Fields,
                                     const TFigureOptions& Options) {
  return TSharedWalk<TKestrelQuery>(Query, Fields, Options, &GroupColumn).Run();
}

} // namespace kes
