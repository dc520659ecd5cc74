#pragma once
// What a statistics pass holds in place of its progress dialog. A dialog
// that nobody sees and no report hook follows changes nothing that anyone
// can observe, and building one (its form, fonts and the Qt application
// behind them) costs more than many a pass: so this keeps what the dialog
// would show (the title and the latest report) and builds the dialog only
// when it is shown or a report hook looks at it, from what it kept. Whether
// a hook is installed changes nothing else: a report is checked and kept the
// same way in every run. This part needs no windowing system: the
// statistics components use it from the library without Qt, and the window
// library (KesGauge.cpp) tells it, when loaded, how to build and drive a
// TKESGaugeDlg. A pass that must show a dialog in a process that has not
// loaded the window library yet loads it (components/KesWindows.h).
//
// Threads: a pass may run on a thread other than the GUI thread
// (platform/rtl/Screen.h). There no dialog is built or shown, and the
// report hook, which reads a dialog, is not called; the progress hook is,
// on that thread.

#include <kestrel/platform/rtl/Export.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace KES_API kes {

class TKESGaugeDlg;

/// Whether a report hook or a progress hook is installed (SetGaugeReportHook
/// and SetProgressHook set it): read for every value of a pass, so a flag and
/// not a call.
extern bool GaugeHookInstalled;

/// Which gauge a report drives: the bar (Horizontal) or the pie (Round).
enum class GaugeKind : std::uint8_t { Horizontal = 0, Round = 1 };

/// The percentage a report shows: Fraction * 100 truncated toward zero, of
/// the exact hundredfold. A hundredfold that is NaN or outside the 32-bit
/// signed range raises ERangeError.
int GaugePercent(double Fraction);

/// How the window library builds, drives and frees a dialog.
struct TGaugeDlgOps {
  /// A new hidden dialog, owned by the caller; freed with Destroy.
  TKESGaugeDlg* (*Create)();
  /// Frees a dialog of Create; nullptr does nothing.
  void (*Destroy)(TKESGaugeDlg* Dialog);
  /// Sets the dialog's title text.
  void (*SetLabels)(TKESGaugeDlg& Dialog, const std::string& Text);
  /// Shows the dialog modelessly.
  void (*Show)(TKESGaugeDlg& Dialog);
  /// Shows a report: Fraction (0 to 1) of the pass done on the Kind gauge,
  /// under Text, and calls the report hook.
  void (*SetGaugeProgress)(TKESGaugeDlg& Dialog, GaugeKind Kind, double Fraction,
                           const std::string& Text);
  /// Sets the controls as that report did, calling no hook: a dialog built
  /// after the reports it stands for.
  void (*RestoreGaugeProgress)(TKESGaugeDlg& Dialog, GaugeKind Kind, double Fraction,
                               const std::string& Text);
  /// Whether the dialog is shown.
  bool (*Visible)(const TKESGaugeDlg& Dialog);
  /// The percent the Kind gauge shows.
  int (*Progress)(const TKESGaugeDlg& Dialog, GaugeKind Kind);
};
/// Called once by the window library as it loads.
void RegisterGaugeDlgOps(const TGaugeDlgOps& Ops);

/// The progress dialog of a pass, built only when someone can see it: the
/// pass reports to it from its first value, and the window library builds
/// the real dialog at Show, on the GUI thread, with the reports kept so
/// far. One per pass; not shared between threads.
class TLazyGaugeDlg {
public:
  TLazyGaugeDlg() { Reporting(); }
  ~TLazyGaugeDlg();
  TLazyGaugeDlg(const TLazyGaugeDlg&) = delete;
  TLazyGaugeDlg& operator=(const TLazyGaugeDlg&) = delete;

  /// The title of the dialog, kept for when it is built.
  void SetLabels(const std::string& Text);
  /// Builds the dialog, if need be, with the title and the latest report
  /// kept so far, and shows it. Does nothing on a thread other than the GUI
  /// thread.
  void Show();
  /// Whether anyone can see a report: the dialog is built or a hook follows.
  /// Only two flags are read, and nothing is built: a pass asks for every
  /// value and works out its progress only when this is true.
  bool Reporting() const noexcept { return FDialog || GaugeHookInstalled; }
  /// Raises ERangeError, shown or not, for a Fraction that the dialog
  /// rejects (and keeps the previous report then); otherwise keeps the
  /// report, passes it to the progress hook, and to the dialog when one is
  /// built or a report hook follows on the GUI thread (building the dialog
  /// for the hook from what was kept).
  void SetGaugeProgress(GaugeKind Kind, double Fraction, const std::string& Text);
  /// The dialog, or nullptr while it is not built.
  TKESGaugeDlg* Dialog() const noexcept { return FDialog; }

private:
  void Build();

  TKESGaugeDlg* FDialog = nullptr;
  std::string FLabels;
  bool FHasLabels = false;
  /// The latest report while no dialog is built.
  GaugeKind FKind = GaugeKind::Horizontal;
  double FFraction = 0;
  std::string FText;
  bool FHasReport = false;
};

/// Called after every report of a built dialog, shown or not, with the
/// dialog as the report left it (TKESGaugeDlg::SetReportHook installs the
/// same hook). A front end without the window library's headers reads the
/// dialog through GaugeDlgVisible and GaugeDlgProgress.
using TGaugeReportHook = std::function<void(const TKESGaugeDlg& Dialog, GaugeKind Kind,
                                            double Fraction, const std::string& Text)>;
/// Installs Hook (an empty one removes it) and returns the hook it replaces.
TGaugeReportHook SetGaugeReportHook(TGaugeReportHook Hook);
/// Whether the dialog is on screen.
bool GaugeDlgVisible(const TKESGaugeDlg& Dialog);
/// The whole percentage that the gauge of Kind shows.
int GaugeDlgProgress(const TKESGaugeDlg& Dialog, GaugeKind Kind);
/// The installed report hook, empty when none is.
const TGaugeReportHook& GaugeReportHook() noexcept;

/// Called with every report of every pass, on the thread that runs the pass,
/// whether or not a dialog is built or shown: the gauge, the whole
/// percentage it shows and the step's text. It needs no window library, and
/// is how a host shows progress in a window of its own; a hook called on a
/// worker thread hands the report to its GUI thread itself (a queued call),
/// and must not wait for it. Install it before the passes start.
using TProgressHook = std::function<void(GaugeKind Kind, int Percent, const std::string& Text)>;
/// Installs Hook (an empty one removes it) and returns the hook it replaces.
TProgressHook SetProgressHook(TProgressHook Hook);

} // namespace kes
