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
#include <charconv>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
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

// A read that failed: the value is the index of its error.
constexpr std::uint32_t kReadFailed = 0x80000000u;
constexpr std::size_t kReadsPerBatch = 1 << 18;
// The values the first walk read are kept for the later walks, as the
// dataset keeps the column of a one-field summary, up to this many bytes;
// past it, the later walks read the dataset again.
constexpr std::size_t kKeptBytes = std::size_t{64} << 20;

struct TSubject {
  TSubject(const std::string& Field, double ScaleBy, Word FreqClasses, std::uint32_t Limit,
           bool KeepAll, detail::TMedianScratch& Scratch)
      : Stats(Field, ScaleBy, FreqClasses, Limit, KeepAll, Scratch) {}
  TSubjectStatistics Stats;
  TFigures Figures;
  bool Done = false;
  std::string Failure;
  TGroupValue Group;
  // A read of its value failed in this walk: it is fed no more.
  bool ReadFailed = false;
  // Its pass is walked now.
  bool InWalk = false;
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
    // Room for every value the first walk may keep, so that the buffers
    // neither move nor grow page by page under it.
    const std::size_t most = kKeptBytes / (sizeof(double) + sizeof(std::uint32_t));
    const std::size_t values =
        std::min(most, static_cast<std::size_t>(std::max(FData.RecordCount(), 0)) * FNames.size());
    FReadValues.reserve(std::max(values, kReadsPerBatch));
    FReadSubjects.reserve(FReadValues.capacity());
    if (FGrouped) {
      // The groups are found in the first walk, each starting its first
      // pass at its first record.
      Walk(TPassKind::Load, true);
    } else {
      for (std::size_t i = 0; i < FNames.size(); ++i) AddSubject(i, {});
    }
    while (const auto kind = RunSteps()) Walk(*kind, false);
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
    FWorkers->Wait(); // they look the subjects up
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

  // A later walk over the values the first one kept: the same values in
  // the same order, without the dataset's decoding.
  void Replay(TPassKind Kind) {
    const std::string& text = PassText(Kind);
    TWalkFrame frame(*this, text);
    const std::size_t total = FReadValues.size();
    const unsigned workers = FWorkers->Count();
    for (std::size_t from = 0; from < total; from += kReadsPerBatch) {
      const std::size_t to = std::min(total, from + kReadsPerBatch);
      FWorkers->Start([this, from, to, workers](unsigned W) {
        for (std::size_t i = from; i < to; ++i)
          if (FReadSubjects[i] % workers == W)
            FSubjects[FReadSubjects[i]]->Stats.Take(FReadValues[i]);
      });
      FWorkers->Wait();
      frame.Report(GaugeKind::Round, static_cast<double>(to) / static_cast<double>(total), text);
    }
    frame.Finish();
  }

  void Walk(TPassKind Kind, bool Discover) {
    if (FKept && Kind != TPassKind::Load) return Replay(Kind);
    const std::string& text = PassText(Kind);
    const GaugeKind gauge = Kind == TPassKind::Load ? GaugeKind::Horizontal : GaugeKind::Round;
    TWalkFrame frame(*this, text);

    const std::size_t fields = FFields.size();
    // The workers change whether a subject is active as they go: the walk
    // reads only what it knew at its start.
    for (const auto& s : FSubjects) {
      s->ReadFailed = false;
      s->InWalk = s->Stats.Active();
    }
    if (!FWorkers) {
      // Groups found later share the workers of the first ones.
      const std::size_t subjects = FGrouped ? 16 : FSubjects.size();
      const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
      FWorkers = std::make_unique<TWorkers>(
          static_cast<unsigned>(std::min<std::size_t>({subjects, cores, 8})));
    }
    long long rows = 0;
    for (FData.First(); !FData.Eof(); FData.Next()) {
      ++rows;
      const std::size_t base = FGrouped ? GroupOf(Discover) : 0;
      for (std::size_t i = 0; i < fields; ++i) {
        TSubject& s = *FSubjects[base + i];
        if (!s.InWalk || s.ReadFailed) continue;
        if (Kind == TPassKind::Load) s.Stats.CountRecord();
        const TField& field = *FFields[i];
        if (field.IsNull()) continue;
        const auto subject = static_cast<std::uint32_t>(base + i);
        double value;
        try {
          value = field.AsFloat();
        } catch (...) {
          FWorkers->Wait(); // the errors' list may move
          FReadErrors.push_back(std::current_exception());
          Read(static_cast<double>(FReadErrors.size() - 1), subject | kReadFailed);
          s.ReadFailed = true;
          continue;
        }
        Read(value, subject);
      }
      if (FReadValues.size() - FHanded >= kReadsPerBatch) Hand();
      if (frame.Reporting()) frame.Report(gauge, Fraction(rows, FData.RecordCount()), text);
    }
    Hand();
    FWorkers->Wait();
    // The kept values serve the later walks only if the first read all.
    if (Kind == TPassKind::Load) FKept = FKeeping;
    FKeeping = false;
    if (!FKept) {
      std::vector<double>().swap(FReadValues);
      std::vector<std::uint32_t>().swap(FReadSubjects);
    }
    FHanded = 0;
    FData.First();
    frame.Finish();
  }

  // Hands the values read since the last hand-off to their subjects, each
  // worker taking its share of the subjects. While they are kept, the
  // values stay where they were read (written once, read by the workers,
  // never written again); otherwise the buffer is used again.
  void Hand() {
    const std::size_t from = FHanded, to = FReadValues.size();
    if (from == to) return;
    // The walk waits for the workers: reading ahead while they work gains
    // nothing measurable, the reading being the longer part.
    const bool keep = FKeeping && FReadErrors.empty() &&
        to * (sizeof(double) + sizeof(std::uint32_t)) <= kKeptBytes;
    const unsigned workers = FWorkers->Count();
    FWorkers->Start([this, from, to, workers](unsigned W) {
      for (std::size_t i = from; i < to; ++i) {
        const std::uint32_t subject = FReadSubjects[i] & ~kReadFailed;
        if (subject % workers != W) continue;
        TSubjectStatistics& s = FSubjects[subject]->Stats;
        if (FReadSubjects[i] & kReadFailed)
          s.FailWith(FReadErrors[static_cast<std::size_t>(FReadValues[i])]);
        else
          s.Take(FReadValues[i]);
      }
    });
    FWorkers->Wait();
    FHanded = to;
    FKeeping = keep;
    if (!FKeeping) {
      FWorkers->Wait();
      FReadValues.clear();
      FReadSubjects.clear();
      FReadErrors.clear();
      FHanded = 0;
    }
  }
  // Reads one more value: where the buffers would move, the workers finish
  // first.
  void Read(double Value, std::uint32_t Subject) {
    if (FReadValues.size() == FReadValues.capacity()) {
      FWorkers->Wait();
      FReadValues.reserve(FReadValues.size() * 2 + kReadsPerBatch);
      FReadSubjects.reserve(FReadValues.capacity());
    }
    FReadValues.push_back(Value);
    FReadSubjects.push_back(Subject);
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
  // The values read, in record order, with their subjects (kReadFailed:
  // the read failed, and the value is the index of its error); those
  // before FHanded have been handed to their subjects. What the first walk
  // read is kept while it fits (FKeeping during that walk, FKept after it).
  std::vector<double> FReadValues;
  std::vector<std::uint32_t> FReadSubjects;
  std::vector<std::exception_ptr> FReadErrors;
  std::size_t FHanded = 0;
  bool FKeeping = true;
  bool FKept = false;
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
