/*
 * Implements the progress dialog and registers the functions through which the lazy dialogs
 * create, drive and delete it. A report that alters something visible goes through
 * ApplyGaugeProgress, which sets the controls and then joins the header's inline path in
 * FinishReport for the repaint and the hook. RestoreGaugeProgress alone sets the controls without
 * either.
 */
#include <kestrel/reports/KesGauge.h>

namespace kes {

TKESGaugeDlg* KESGaugeDlg = nullptr;

namespace {

// What the passes' lazy dialogs build and drive, once this library is loaded.
[[maybe_unused]] const bool kRegistered = [] {
  // The entries are matched by position; the set and restore entries have the same signature, so
  // swapping them would still compile.
  RegisterGaugeDlgOps({
      [] { return new TKESGaugeDlg(nullptr); },
      [](TKESGaugeDlg* Dialog) { delete Dialog; },
      [](TKESGaugeDlg& Dialog, const std::string& Text) { Dialog.SetLabels(Text); },
      [](TKESGaugeDlg& Dialog) { Dialog.Show(); },
      [](TKESGaugeDlg& Dialog, GaugeKind Kind, double Fraction, const std::string& Text) {
        Dialog.SetGaugeProgress(Kind, Fraction, Text);
      },
      [](TKESGaugeDlg& Dialog, GaugeKind Kind, double Fraction, const std::string& Text) {
        Dialog.RestoreGaugeProgress(Kind, Fraction, Text);
      },
      [](const TKESGaugeDlg& Dialog) { return Dialog.Visible(); },
      [](const TKESGaugeDlg& Dialog, GaugeKind Kind) {
        // The gauges can differ, since a bar report leaves the hidden pie at its old value.
        return Kind == GaugeKind::Horizontal ? Dialog.Gauge1->Progress()
                                             : Dialog.Gauge3->Progress();
      },
  });
  return true;
}();

} // namespace

TKESGaugeDlg::TReportHook TKESGaugeDlg::SetReportHook(TReportHook Hook) {
  return SetGaugeReportHook(std::move(Hook));
}

bool TKESGaugeDlg::HasReportHook() noexcept { return static_cast<bool>(GaugeReportHook()); }

const TFormClass& TKESGaugeDlg::Class() {
  using T = TKESGaugeDlg;
  static const TFormClass cls = TFormClass("TKESGaugeDlg")
                                    .Field("Panel1", &T::Panel1)
                                    .Field("Image1", &T::Image1)
                                    .Field("Label1", &T::Label1)
                                    .Field("Label2", &T::Label2)
                                    .Field("Panel2", &T::Panel2)
                                    .Field("Gauge1", &T::Gauge1)
                                    .Field("Gauge3", &T::Gauge3)
                                    .Method("FormActivate", &T::FormActivate);
  return cls;
}

TKESGaugeDlg::TKESGaugeDlg(TComponent* AOwner) : TForm(AOwner) {
  ReadForm(Class(), ":/kestrel/KesGauge.kfm");
}

void TKESGaugeDlg::FormActivate(TObject*) {
  // After this a pie at 40 no longer agrees with the bar, so a round report of 0.405 fails the
  // inline test and sets both to 40.
  Gauge1->SetProgress(0);
  Update();
}

void TKESGaugeDlg::ApplyGaugeProgress(GaugeKind Kind, double Fraction, const std::string& Text) {
  RestoreGaugeProgress(Kind, Fraction, Text);
  FinishReport(Kind, Fraction, Text);
}

void TKESGaugeDlg::RestoreGaugeProgress(GaugeKind Kind, double Fraction, const std::string& Text) {
  // Converted before any control is touched, so a range error leaves the dialog as it was; 0.427
  // gives 42.
  const int p = GaugePercent(Fraction);
  Panel2->SetVisible(Kind == GaugeKind::Horizontal);
  // Set for the pie as well, because ReportChangesNothing reads the shown percentage from the bar
  // for both kinds.
  Gauge1->SetProgress(p);
  Gauge3->SetVisible(Kind == GaugeKind::Round);
  if (Gauge3->Visible()) Gauge3->SetProgress(p);
  Panel1->SetCaption(Text);
}

void TKESGaugeDlg::FinishReport(GaugeKind Kind, double Fraction, const std::string& Text) {
  // Painting comes first, so the hook runs with the report already on screen.
  Update();
  if (const TReportHook& hook = GaugeReportHook()) hook(*this, Kind, Fraction, Text);
}

void TKESGaugeDlg::SetCaption(const std::string& Text) {
  // The qualified call reaches the base class; an unqualified one would recurse.
  TForm::SetCaption(Text);
  Update();
}

void TKESGaugeDlg::SetLabels(const std::string& Text) {
  Label1->SetCaption(Text);
  Label2->SetCaption(Text);
  Update();
}

} // namespace kes
