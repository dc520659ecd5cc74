#include "components/KesGaugeLazy.h"

#include "components/KesWindows.h"
#include "platform/rtl/SysUtils.h"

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

bool detail::GaugeHookInstalled = false;

detail::TGaugeReportHook& detail::GaugeReportHook() {
  static TGaugeReportHook hook;
  return hook;
}

TGaugeReportHook SetGaugeReportHook(TGaugeReportHook Hook) {
  TGaugeReportHook previous = std::move(detail::GaugeReportHook());
  detail::GaugeReportHook() = std::move(Hook);
  detail::GaugeHookInstalled = static_cast<bool>(detail::GaugeReportHook());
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

bool TLazyGaugeDlg::Build() {
  const TGaugeDlgOps& ops = LoadedOps();
  FDialog = ops.Create();
  if (FHasLabels) ops.SetLabels(*FDialog, FLabels);
  return true;
}

void TLazyGaugeDlg::SetLabels(const std::string& Text) {
  FLabels = Text;
  FHasLabels = true;
  if (FDialog) Ops()->SetLabels(*FDialog, Text);
}

void TLazyGaugeDlg::Show() {
  if (!FDialog) Build();
  Ops()->Show(*FDialog);
}

void TLazyGaugeDlg::SetGaugeProgress(GaugeKind Kind, double Fraction, const std::string& Text) {
  if (Reporting()) Ops()->SetGaugeProgress(*FDialog, Kind, Fraction, Text);
}

} // namespace kes
