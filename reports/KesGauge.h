#pragma once
// The progress dialog of the statistics passes: a two-line title naming the
// data, a bar or pie gauge, and a status line naming the step. Modeless, no
// buttons, no way to cancel. A pass creates one (through TLazyGaugeDlg, which
// builds it only when it is shown or a report hook follows the pass, from
// the title and the latest report it kept),
// reports every value to it and frees it at the end, so every operation is
// cheap when nothing visible changes, and each one ends by painting what did
// change.

#include <kestrel/components/KesGaugeLazy.h>
#include <kestrel/platform/rtl/Export.h>
#include <kestrel/platform/ui/ExtCtrls.h>
#include <kestrel/platform/ui/Forms.h>
#include <kestrel/platform/ui/Gauges.h>
#include <kestrel/platform/ui/StdCtrls.h>

#include <cstdint>
#include <functional>
#include <string>

namespace KES_API kes {

/// The progress dialog of the statistics passes: a two-line title, a bar
/// or pie gauge and a status line. Modeless, without buttons or a way to
/// cancel; a pass builds it through TLazyGaugeDlg and frees it at its end.
/// GUI thread only.
class TKESGaugeDlg : public TForm {
public:
  /// Reads its layout from ":/kestrel/KesGauge.kfm"; hidden until shown.
  explicit TKESGaugeDlg(TComponent* AOwner);

  TPanel* Panel1 = nullptr; ///< the status line
  /// The picture beside the title.
  TImage* Image1 = nullptr;
  TLabel* Label1 = nullptr; ///< white copy of the title, one pixel above Label2
  TLabel* Label2 = nullptr; ///< the title in maroon
  TPanel* Panel2 = nullptr; ///< holds Gauge1
  TGauge* Gauge1 = nullptr; ///< bar
  TGauge* Gauge3 = nullptr; ///< pie

  /// OnActivate: the bar starts again from 0; the pie keeps its value.
  void FormActivate(TObject* Sender);
  /// Shows the gauge of Kind (hiding the other), sets it to the percentage
  /// P = Fraction * 100 truncated toward zero (0.999 shows 99), sets the
  /// status line to Text and repaints. The bar is set to P whichever kind is
  /// shown. A Fraction whose hundredfold is NaN or lies outside the 32-bit
  /// signed range raises ERangeError before anything changes; the gauges
  /// themselves keep the display within 0..100.
  void SetGaugeProgress(GaugeKind Kind, double Fraction, const std::string& Text) {
    // A pass reports every value, and most reports change nothing visible:
    // those take this inline path, which still ends with the repaint.
    if (ReportChangesNothing(Kind, Fraction, Text)) {
      FinishReport(Kind, Fraction, Text);
      return;
    }
    ApplyGaugeProgress(Kind, Fraction, Text);
  }
  /// Sets the controls as SetGaugeProgress does, with its range error, but
  /// neither repaints nor calls the report hook: for a dialog built after
  /// the reports it stands for.
  void RestoreGaugeProgress(GaugeKind Kind, double Fraction, const std::string& Text);
  /// The window's caption, then repaint.
  void SetCaption(const std::string& Text);
  /// Both title labels, then repaint.
  void SetLabels(const std::string& Text);

  /// Called after every report, shown or not, with the dialog as the report
  /// left it: a command-line front end mirrors the pass from it, and tests
  /// follow one. Installing returns the hook it replaces. The hook itself is
  /// kept with the lazy dialog (SetGaugeReportHook), so that a command line
  /// can follow the passes without the windows' headers.
  using TReportHook = std::function<void(const TKESGaugeDlg& Dialog, GaugeKind Kind,
                                         double Fraction, const std::string& Text)>;
  /// Installs Hook (an empty one removes it); returns the one it replaces.
  static TReportHook SetReportHook(TReportHook Hook);
  /// Whether a report hook is installed.
  static bool HasReportHook() noexcept;

  /// The form class: the controls of the form file and its handlers.
  static const TFormClass& Class();

private:
  /// True when the report would leave every control as it is: the same
  /// gauge shown, a hundredfold strictly between the shown whole percentage
  /// and the next one (so its truncation is that percentage), the same text.
  bool ReportChangesNothing(GaugeKind Kind, double Fraction, const std::string& Text) const {
    const double p = Fraction * 100.0;
    const int shown = Gauge1->Progress();
    const bool bar = Kind == GaugeKind::Horizontal;
    return p > shown && p < shown + 1.0 && Panel2->Visible() == bar && Gauge3->Visible() == !bar &&
        (bar || Gauge3->Progress() == shown) && Panel1->Caption() == Text;
  }
  void ApplyGaugeProgress(GaugeKind Kind, double Fraction, const std::string& Text);
  void FinishReport(GaugeKind Kind, double Fraction, const std::string& Text);
};

/// The form's designer variable; nothing in the package assigns or reads it.
extern TKESGaugeDlg* KESGaugeDlg;

} // namespace kes
