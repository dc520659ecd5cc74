#pragma once
// The statistics core shared by TKestrelTable and TKestrelQuery: one class
// template over the dataset base, so the two components carry one identical
// set of members and the algorithms live in one place (KesStats.cpp, where
// the template is instantiated for TTable and TQuery).
//
// Results are computed lazily and cached behind flags until Initialize marks
// them stale. Faults are not caught: a dataset error, a range-check error or
// a floating-point error leaves the operation at the failing step, keeps what
// was stored before it and reaches the caller. A pass left that way still
// frees its progress dialog, restores the cursor and re-enables the
// dataset's data-aware controls.

#include <kestrel/components/KesWindows.h>
#include <kestrel/platform/db/DB.h>
#include <kestrel/platform/rtl/Arrays.h>
#include <kestrel/platform/rtl/Export.h>
#include <kestrel/platform/rtl/Published.h>
#include <kestrel/platform/rtl/SysUtils.h>
#include <kestrel/toolkit/KesRoutines.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

namespace KES_API kes {

/// Capacity of the value store: the first StoreCapacity non-null values are
/// kept for the median and the plot window; later ones are only counted.
inline constexpr int StoreCapacity = 10000;
/// Class tables hold up to 50 classes plus the totals row after the last one.
inline constexpr int MaxClasses = 50;

/// Counts as TFreqClassData hands them out: 16 bits each.
using TClassCounts = TStaticArray<Word, 1, MaxClasses + 1>;
/// Counts as the component keeps them. Without WideCounts a count stops at
/// 65,535 all the same, so the width shows only with WideCounts on.
using TWideClassCounts = TStaticArray<std::uint32_t, 1, MaxClasses + 1>;
/// One value per class position, 1..MaxClasses + 1.
using TClassValues = TStaticArray<double, 1, MaxClasses + 1>;

/// One entry of the class cache, as handed out by GetdsCachedFreqData: a fixed
/// 1,748-byte little-endian record with fields on 4-byte boundaries. Its
/// doubles sit off their natural alignment, so they are stored as bytes.
struct alignas(4) TFreqClassData {
  Word NumClasses; ///< number of classes C
  Word ModeClass; ///< count (not number) of the modal class
  TPacked<double> Mode; ///< midpoint of the modal class
  TPackedStaticArray<double, 1, MaxClasses + 1> ClassStart; ///< lower bounds
  TPackedStaticArray<double, 1, MaxClasses + 1> ClassEnd; ///< upper bounds
  TPackedStaticArray<double, 1, MaxClasses + 1> ClassPercent; ///< of all loaded values
  /// Of all loaded values, in this class and the ones before it.
  TPackedStaticArray<double, 1, MaxClasses + 1> ClassCumPercent;
  TClassCounts ClassCount; ///< position C + 1 is the totals row
  Word Padding; ///< always 0
};

static_assert(sizeof(TFreqClassData) == 1748);
static_assert(std::is_standard_layout_v<TFreqClassData>);
static_assert(std::is_trivially_copyable_v<TFreqClassData>);
static_assert(offsetof(TFreqClassData, NumClasses) == 0);
static_assert(offsetof(TFreqClassData, ModeClass) == 2);
static_assert(offsetof(TFreqClassData, Mode) == 4);
static_assert(offsetof(TFreqClassData, ClassStart) == 12);
static_assert(offsetof(TFreqClassData, ClassEnd) == 420);
static_assert(offsetof(TFreqClassData, ClassPercent) == 828);
static_assert(offsetof(TFreqClassData, ClassCumPercent) == 1236);
static_assert(offsetof(TFreqClassData, ClassCount) == 1644);
static_assert(offsetof(TFreqClassData, Padding) == 1746);

/// One entry of the class cache as the component keeps it and as
/// GetdsCachedFreqDataWide hands it out: the fields of TFreqClassData at
/// their natural alignment, with 32-bit counts. Not a stored or exchanged
/// record; its layout may change.
struct TFreqClassDataWide {
  /// The fields of TFreqClassData, with 32-bit counts.
  /// @{
  Word NumClasses = 0;
  std::uint32_t ModeClass = 0;
  double Mode = 0;
  TClassValues ClassStart;
  TClassValues ClassEnd;
  TClassValues ClassPercent;
  TClassValues ClassCumPercent;
  TWideClassCounts ClassCount;
  /// @}
};

/// The first pass's figures of a load. Ended is false while no pass of a
/// load has read to the end.
struct TLoadFigures {
  /// Whether a pass of the load read to the end.
  bool Ended = false;
  /// The non-null values read.
  std::int32_t Count = 0;
  /// Their sum, after division by ScaleBy.
  double Total = 0;
  /// The smallest and the largest of them, after division by ScaleBy.
  /// @{
  double Minimum = 0;
  double Maximum = 0;
  /// @}
};

namespace KES_HIDDEN detail {
/// Where one class table's arrays are: the current table or a cache entry.
struct TClassTable {
  Word* NumClasses;
  TWideClassCounts* Count;
  TClassValues* Start;
  TClassValues* End;
  TClassValues* Percent;
  TClassValues* CumPercent;
};
class TClassCounter;
struct TMomentResults;
/// The walks over several fields or groups at once (KesFieldSet.cpp) mark
/// their pass as the component's running one.
struct TPassAccess;

/// The component's large arrays: the value store, its sorted copy and the
/// class cache, some 180 KB together. The component keeps them on the heap,
/// so that one made on a small stack (a worker thread's, say) fits it.
struct TStatisticsArrays {
  TStaticArray<double, 1, StoreCapacity> Values;
  TStaticArray<double, 1, StoreCapacity> SortedValues;
  TStaticArray<TFreqClassDataWide, 0, 10> ClassCache;
};
} // namespace detail

/// What the statistics table and query share: a dataset (DataSetBase, a
/// table or a query) whose numeric field StatFieldName gets summary
/// statistics, frequency classes and plots. The getters compute on first
/// use and raise the platform's errors (EZeroDivide, EOverflow,
/// ERangeError, EDatabaseError) for a figure that cannot be computed; a
/// pass needs an open dataset (EDatabaseError on a closed one). Use
/// TKestrelTable or TKestrelQuery.
template <class DataSetBase> class TKestrelStatistics : public DataSetBase {
public:
  /// A closed dataset owned by AOwner (nullptr: by the caller).
  explicit TKestrelStatistics(TComponent* AOwner);
  ~TKestrelStatistics() override;

  // ---- Published properties (in published order) ------------------------

  /// The field to analyse. Not checked here: a name the dataset lacks fails at
  /// the first field lookup of a pass.
  /// @{
  const std::string& StatFieldName() const noexcept { return FStatFieldName; }
  /// Sets StatFieldName; takes effect at the next load.
  void SetStatFieldName(const std::string& Value) { FStatFieldName = Value; }
  /// @}

  /// Divisor applied to every value as it is read. A value within 0.0001 of
  /// zero shows "Cannot Scale by 0." and sets 1.0.
  /// @{
  double ScaleBy() const noexcept { return FScaleBy; }
  /// Sets ScaleBy (see above).
  void SetdsScaleFactor(double Value);
  /// @}

  /// Classes of the current class table, 0..50 (above 50 stores 50); also
  /// the class count of cache entry 0. Takes effect at the next load. 0 is
  /// stored, and the next load then fails dividing by it.
  /// @{
  Word FreqClasses() const noexcept { return FFreqClasses; }
  /// Sets FreqClasses (see above).
  void SetdsFreqClasses(Word Value);
  /// @}

  /// Records per plotted set, 0..10,000 (above stores 10,000, silently).
  /// @{
  Word RecordPlotCount() const noexcept { return FRecordPlotCount; }
  /// Sets RecordPlotCount (see above).
  void SetdsMaxPlotCount(Word Value);
  /// @}

  /// When a pass shows its progress dialog.
  /// @{
  TBoolPlus ShowCalcProgress() const noexcept { return FShowCalcProgress; }
  /// Sets ShowCalcProgress: Prompt (ask above 1,000 records), Always or
  /// Never.
  void SetShowCalcProgress(TBoolPlus Value) { FShowCalcProgress = Value; }
  /// @}

  // ---- Run-time properties (not published, not stored in form files) -----

  /// Off (the default), a class count, totals row included, is 16-bit: the
  /// class-counting pass fails with the range-check error at the value that
  /// would take one past 65,535, so more than 65,535 values cannot be
  /// classed. On, counts are 32-bit (up to 4,294,967,295) and every figure
  /// is otherwise the same; read them with GetdsClassCountWide,
  /// GetdsModeClassWide and GetdsCachedFreqDataWide, since the 16-bit
  /// getters raise the range-check error for a count they cannot hold.
  /// Takes effect at the next class-counting pass.
  /// @{
  bool WideCounts() const noexcept { return FWideCounts; }
  /// Sets WideCounts (see above).
  void SetWideCounts(bool Value) noexcept { FWideCounts = Value; }
  /// @}

  // ---- Public read-only results ------------------------------------------

  /// Smallest and largest value of the last load, after division by ScaleBy.
  /// @{
  const double& dsMinimum;
  /// Largest value of the last load, after division by ScaleBy.
  const double& dsMaximum;
  /// @}

  // ---- Numeric fields and lifecycle --------------------------------------

  /// The names of the dataset's numeric fields, in field order. Opens a closed
  /// dataset for the look-up and closes it again. The list belongs to the
  /// component.
  TStringList& GetNumericFields();
  /// Refreshes the numeric-field list and marks every result stale; values,
  /// minimum, maximum and counts stay until the next load.
  void Initialize();

  // ---- Loading --------------------------------------------------------------

  /// One pass over all records: count, store (first 10,000), total, minimum,
  /// maximum, then the class bounds. True when at least two values were read.
  bool LoadDataSet();
  /// Loads on first use; false while the field has fewer than two values (and
  /// then every call loads again).
  bool GetdsLoaded();
  /// Number of non-null values, or -1 when the load failed.
  int GetdsDataCount();
  /// What the first pass of the last load read, kept also when the load
  /// failed after that pass, at the class bounds (a range past the largest
  /// number): a front end can still give these figures then.
  const TLoadFigures& LastLoad() const noexcept { return FLastLoad; }
  /// Off (the default), only the first StoreCapacity values are kept. On, the
  /// next load also keeps every value (memory grows with the data) in
  /// AllValues, in record order, for a median of all of them.
  /// @{
  bool KeepAllValues() const noexcept { return FKeepAllValues; }
  /// Sets KeepAllValues (see above).
  void SetKeepAllValues(bool Value) noexcept { FKeepAllValues = Value; }
  /// Every value of the last load that kept them, after division by ScaleBy;
  /// empty with KeepAllValues off.
  const std::vector<double>& AllValues() const noexcept { return FAllValues; }
  /// @}
  /// Sum of the values, or 0 when the load failed.
  double GetdsTotal();
  /// Total / count, or 0 when the load failed.
  double GetdsMean();
  /// Stored value at position 1..10,000. 10,001 warns that later records are
  /// not stored and gives 0; above that 0 silently; 0 is a range-check error.
  /// Neither loads nor checks the count.
  double GetdsValue(Word Index);

  // ---- Moments and dispersion -----------------------------------------------
  // All take the deviations from the present mean: call GetdsMean first.

  /// One pass for variance, third and fourth moments, skewness, kurtosis and
  /// the counts of every class table.
  void CalculateMoments();
  /// A pass for the counts of every class table alone, as CalculateMoments
  /// counts them: for data whose powers cannot be summed.
  void CountClasses();
  double GetdsVariance(); ///< pass (with class counts) unless already done
  double GetdsSkew(); ///< squared moment skewness; pass unless done
  double GetdsKurtosis(); ///< not reduced by 3; pass unless done
  /// The third and fourth central moments as the last moment pass left them
  /// (0 before any).
  /// @{
  double GetdsMu3() const noexcept { return FMu3; }
  /// The fourth central moment of the last moment pass (0 before any).
  double GetdsMu4() const noexcept { return FMu4; }
  /// @}
  double GetdsStdDev(); ///< from the present variance
  double GetdsCoeffVariation(); ///< percent; a mean of 0 is a division error
  double GetdsRange(); ///< from the present minimum and maximum
  /// "(-)", "(+)" or "(0)" for the sign of the third moment.
  std::string GetdsSkewSign() const;

  // ---- Median and mode -----------------------------------------------------

  /// Median of the stored values (the first 10,000 only, with a warning when
  /// there are more). Computed once per Initialize.
  double GetdsMedian();
  /// Midpoint of the class with the highest count (lowest number on ties) of
  /// the current table; also sets the modes of cache entries 0..7.
  double GetdsMode();
  /// Count of the modal class as the last GetdsMode left it; a count past
  /// 65,535 (WideCounts only) is a range-check error here.
  /// @{
  Word GetdsModeClass() const { return ToWord(FModeClass); }
  /// The same count at full width.
  std::uint32_t GetdsModeClassWide() const noexcept { return FModeClass; }
  /// @}

  // ---- Frequency classes and the class cache --------------------------------

  /// Bounds of the current table and of cache entries 0..7 from the present
  /// minimum and maximum.
  void GetdsClasses();
  /// Zeroes the counts (not the totals row) of the current table and entries 0..7.
  void ClearClassCounts();
  /// Counts Value into the current table, then into cache entry 0.
  void PlaceClass(double Value);
  /// Counts Value into cache entry Index (0..10).
  void CacheClass(double Value, int Index);
  /// Makes cache entry Index (0..10) the current table, without a pass.
  void SetClassDataFromCache(int Index);
  /// A copy of cache entry Index (0..10). A count past 65,535 (WideCounts
  /// only) does not fit the record: range-check error.
  TFreqClassData GetdsCachedFreqData(Word Index) const;
  /// The same entry with its counts at full width.
  TFreqClassDataWide GetdsCachedFreqDataWide(Word Index) const { return FClassCache[Index]; }
  /// Position 1..51 of the current table; C + 1 is the totals row.
  /// @{
  double GetdsClassStart(Word Index) const { return FClassStart[Index]; }
  /// Upper bound of position Index of the current table (1..51).
  double GetdsClassEnd(Word Index) const { return FClassEnd[Index]; }
  /// @}
  /// A count past 65,535 (WideCounts only) is a range-check error here.
  /// @{
  Word GetdsClassCount(Word Index) const { return ToWord(FClassCount[Index]); }
  /// Count of position Index (1..51; C + 1 the totals row) at full width.
  std::uint32_t GetdsClassCountWide(Word Index) const { return FClassCount[Index]; }
  /// @}
  /// Percent of all loaded values in class Index (1..C) of the current table,
  /// and in it and the classes before it.
  /// @{
  double GetdsClassPercent(Word Index) const { return FClassPercent[Index]; }
  /// Percent of all loaded values in class Index and the classes before it.
  double GetdsClassCumPercent(Word Index) const { return FClassCumPercent[Index]; }
  /// @}

  // ---- Summary --------------------------------------------------------------

  /// Every statistic in dependency order, with two passes over the records.
  void Summarize();

  /// A pass calls back into its host (the progress report hook, the message
  /// handler, the cursor hook). A call from there that would start another
  /// pass on the same component (Summarize, or a getter whose result is not
  /// yet computed) raises an Exception naming the running pass, and the
  /// running pass goes on unharmed; getters that start no pass answer as
  /// always. A component destroyed from such a callback ends its pass with an
  /// Exception to the pass's caller, touching nothing of the component.
  /// The text of the running pass ("Calculating Variance", …), or "".
  const std::string& RunningPass() const noexcept;

  // ---- Display --------------------------------------------------------------

  // The windows come from the window library (components/KesWindows.h): a
  // component made while it is linked or loaded owns a class table window
  // and a plot window, made hidden with it; a display call in a process
  // without it loads it first (Exception when it cannot).

  /// Summarizes (two passes) and shows every statistic in a summary window
  /// of its own, modally; the window is freed when the call returns, also
  /// when the summary fails (the error then reaches the caller, and no
  /// window is shown).
  void Output();
  /// Shows the component's own class table window modally, with the classes
  /// as the last summary or class-counting pass left them (before any, 10
  /// classes of zeros). Computes nothing; the window keeps the class count
  /// chosen in it until the next showing.
  void FrequencyDisplay();
  /// Shows the component's own plot window modally for this dataset; it
  /// reads what it plots through the getters and computes nothing, so the
  /// class plots show the classes as the last summary left them. Errors of
  /// the first load reach the caller, before the window shows.
  void SummaryChart();
  /// The component's own windows. nullptr only for a component made in a
  /// process that has not loaded the window library and runs no Qt (a
  /// console host of the statistics library), until FrequencyDisplay or
  /// SummaryChart makes it; never in a program that includes
  /// reports/KesDisplay.h. Made, shown and freed on the GUI thread.
  /// @{
  TOwnedWindow* ClassDisplayWindow() const noexcept { return FClassDisplayForm.get(); }
  /// The plot window; nullptr as ClassDisplayWindow.
  TOwnedWindow* PlotWindow() const noexcept { return FPlotForm.get(); }
  /// @}

protected:
  /// The published properties above, after those of Base, for the
  /// subclasses' Published().
  static TPublishedProperties StatisticsProperties(const char* ClassName,
                                                   const TPublishedProperties* Base);
  /// How progress titles name the data.
  virtual std::string DataName() const = 0;
  /// Class count of the spare cache entry 8, set by a subclass constructor.
  void SetSpareClassCount(Word Value) { FClassCache[8].NumClasses = Value; }

private:
  friend struct detail::TPassAccess;
  detail::TClassTable CurrentTable();
  detail::TClassTable CacheTable(int Index);
  /// The largest count a class or totals row may reach.
  std::uint32_t CountLimit() const noexcept;
  /// The frame shared by the four passes of the moments; TPass is the step
  /// of one of them (KesStats.cpp).
  template <class TPass> KES_HIDDEN void RunMomentPass(TPass Pass);
  detail::TMomentResults MomentResults();
  std::string ProgressTitle() const;
  double ReadValue(const TField& Field) const;

  std::unique_ptr<detail::TStatisticsArrays> FArrays;
  TStaticArray<double, 1, StoreCapacity>& FValues;
  TStaticArray<double, 1, StoreCapacity>& FSortedValues;
  TStaticArray<TFreqClassDataWide, 0, 10>& FClassCache;
  double FMean = 0;
  double FStdDev = 0;
  double FVariance = 0;
  double FMinimum = 0;
  double FMaximum = 0;
  double FMode = 0;
  double FMu3 = 0;
  double FMu4 = 0;
  double FMedian = 0;
  double FRange = 0;
  double FSkew = 0;
  double FKurtosis = 0;
  double FScaleBy = 1.0;
  double FTotal = 0;
  double FCoeffVariation = 0;
  std::int32_t FDataCount = 0;
  std::string FStatFieldName;
  bool FLoaded = false;
  bool FMedianDone = false;
  bool FVarianceDone = false;
  bool FSkewDone = false;
  bool FKurtosisDone = false;
  bool FProgressAccepted = false;
  TBoolPlus FShowCalcProgress = TBoolPlus::Prompt;
  Word FFreqClasses = 10;
  std::uint32_t FModeClass = 0;
  Word FRecordPlotCount = 500;
  bool FWideCounts = false;
  TWideClassCounts FClassCount;
  TClassValues FClassStart;
  TClassValues FClassEnd;
  TClassValues FClassPercent;
  TClassValues FClassCumPercent;
  TStringList FNumericFields;
  /// The window FrequencyDisplay shows; the component's own, made hidden at
  /// construction and freed at destruction.
  std::unique_ptr<TOwnedWindow> FClassDisplayForm;
  /// The window SummaryChart shows, owned the same way.
  std::unique_ptr<TOwnedWindow> FPlotForm;
  /// The running pass's text, or nullptr.
  const std::string* FRunningPass = nullptr;
  /// False once the component is destroyed; a running pass holds a share of
  /// it and looks after every call back into its host.
  std::shared_ptr<bool> FAlive = std::make_shared<bool>(true);
  TLoadFigures FLastLoad;
  bool FKeepAllValues = false;
  std::vector<double> FAllValues;
};

extern template class TKestrelStatistics<TTable>;
extern template class TKestrelStatistics<TQuery>;

} // namespace kes
