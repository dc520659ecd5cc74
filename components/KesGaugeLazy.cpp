#include <kestrel/components/KesGaugeLazy.h>

#include <kestrel/components/KesWindows.h>
#include <kestrel/platform/rtl/Screen.h>
#include <kestrel/platform/rtl/SysUtils.h>

#include <cmath>
#include <cstdio>
#include <optional>

namespace kes {

namespace {

std::optional<TGaugeDlgOps>& Ops() {
  static std::optional<TGaugeDlgOps> ops;
  return ops;
}

const TGaugeDlgOps& LoadedOps() {
  if (!Ops()) LoadWindowLibrary();
  if (!Ops()) throw Exception("The package's windows register no progress dialog");
  return *Ops();
}

} // namespace

void RegisterGaugeDlgOps(const TGaugeDlgOps& Ops_) { Ops() = Ops_; }

int GaugePercent(double Fraction) {
  const double p = Fraction * 100.0;
  // Written so that NaN fails too.
  if (!(p > -2147483649.0 && p < 2147483648.0)) {
    char text[64];
    std::snprintf(text, sizeof text, "%.15g", p);
    throw ERangeError(std::string("Range check error: progress ") + text +
                      " does not fit in a 32-bit integer");
  }
  int whole = static_cast<int>(p); // truncates toward zero
  // The percentage is that of the exact hundredfold, which the rounded
  // product can reach from below (0.3 is stored as 0.29999999999999998890,
  // whose hundredfold rounds up to 30). Only a whole product can hide that.
  if (p == whole && p != 0) {
    const double error = std::fma(Fraction, 100.0, -p); // exact - rounded
    if (p > 0 && error < 0) --whole;
    if (p < 0 && error > 0) ++whole;
  }
  return whole;
}

bool GaugeHookInstalled = false;

namespace {

TGaugeReportHook& InstalledHook() {
  static TGaugeReportHook hook;
  return hook;
}

TProgressHook& InstalledProgressHook() {
  static TProgressHook hook;
  return hook;
}

void NoteHooks() {
  GaugeHookInstalled =
      static_cast<bool>(InstalledHook()) || static_cast<bool>(InstalledProgressHook());
}

} // namespace

const TGaugeReportHook& GaugeReportHook() noexcept { return InstalledHook(); }

TGaugeReportHook SetGaugeReportHook(TGaugeReportHook Hook) {
  TGaugeReportHook previous = std::move(InstalledHook());
  InstalledHook() = std::move(Hook);
  NoteHooks();
  return previous;
}

TProgressHook SetProgressHook(TProgressHook Hook) {
  TProgressHook previous = std::move(InstalledProgressHook());
  InstalledProgressHook() = std::move(Hook);
  NoteHooks();
  return previous;
}

// A hook is only called with a dialog that was built, so the window library
// is loaded.
bool GaugeDlgVisible(const TKESGaugeDlg& Dialog) { return Ops()->Visible(Dialog); }

int GaugeDlgProgress(const TKESGaugeDlg& Dialog, GaugeKind Kind) {
  return Ops()->Progress(Dialog, Kind);
}

TLazyGaugeDlg::~TLazyGaugeDlg() {
  if (FDialog) Ops()->Destroy(FDialog);
}

void TLazyGaugeDlg::Build() {
  const TGaugeDlgOps& ops = LoadedOps();
  FDialog = ops.Create();
  if (FHasLabels) ops.SetLabels(*FDialog, FLabels);
  if (FHasReport) ops.RestoreGaugeProgress(*FDialog, FKind, FFraction, FText);
}

void TLazyGaugeDlg::SetLabels(const std::string& Text) {
  FLabels = Text;
  FHasLabels = true;
  if (FDialog) Ops()->SetLabels(*FDialog, Text);
}

void TLazyGaugeDlg::Show() {
  if (!IsGuiThread()) return;
  if (!FDialog) Build();
  Ops()->Show(*FDialog);
}

void TLazyGaugeDlg::SetGaugeProgress(GaugeKind Kind, double Fraction, const std::string& Text) {
  // The dialog's own check, so that a hidden report fails where a shown
  // one would, hook or no hook.
  const int percent = GaugePercent(Fraction);
  if (!FDialog) {
    if (!InstalledHook() || !IsGuiThread()) {
      FKind = Kind;
      FFraction = Fraction;
      if (FText != Text) FText = Text;
      FHasReport = true;
      if (const TProgressHook& hook = InstalledProgressHook()) hook(Kind, percent, Text);
      return;
    }
    // A report hook looks: the dialog is built from what was kept, and this
    // report reaches it (and the hook) as any later one does.
    Build();
  }
  Ops()->SetGaugeProgress(*FDialog, Kind, Fraction, Text);
  if (const TProgressHook& hook = InstalledProgressHook()) hook(Kind, percent, Text);
}

} // namespace kes
