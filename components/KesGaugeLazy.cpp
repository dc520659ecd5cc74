#include "components/KesGaugeLazy.h"

#include "platform/rtl/SysUtils.h"
// For the declarations of TKESGaugeDlg's report hook, defined here, on
// this side of the window library.
#include "reports/KesGauge.h"

#include <dlfcn.h>

#include <optional>

namespace kes {

namespace {

std::optional<TGaugeDlgOps>& Ops() {
  static std::optional<TGaugeDlgOps> ops;
  return ops;
}

// The window library lies next to this one.
const TGaugeDlgOps& LoadedOps() {
  if (Ops()) return *Ops();
  Dl_info self{};
  std::string path = "libkestrel.so";
  if (dladdr(reinterpret_cast<void*>(&RegisterGaugeDlgOps), &self) && self.dli_fname) {
    const std::string here = self.dli_fname;
    const auto slash = here.rfind('/');
    if (slash != std::string::npos) path = here.substr(0, slash + 1) + path;
  }
  if (!dlopen(path.c_str(), RTLD_NOW | RTLD_GLOBAL) || !Ops()) {
    const char* why = dlerror();
    throw Exception("Cannot load the package's windows (" + path + "): " +
                    (why ? why : "it registers no progress dialog"));
  }
  return *Ops();
}

} // namespace

void RegisterGaugeDlgOps(const TGaugeDlgOps& Ops_) { Ops() = Ops_; }

bool detail::GaugeHookInstalled = false;

detail::TGaugeReportHook& detail::GaugeReportHook() {
  static TGaugeReportHook hook;
  return hook;
}

TKESGaugeDlg::TReportHook TKESGaugeDlg::SetReportHook(TReportHook Hook) {
  TReportHook previous = std::move(detail::GaugeReportHook());
  detail::GaugeReportHook() = std::move(Hook);
  detail::GaugeHookInstalled = static_cast<bool>(detail::GaugeReportHook());
  return previous;
}

bool TKESGaugeDlg::HasReportHook() noexcept { return static_cast<bool>(detail::GaugeReportHook()); }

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
