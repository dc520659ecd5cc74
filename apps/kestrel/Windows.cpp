// window and plot: the package's windows, filled by their own operations
// and saved as PNG pictures through the modal hook, so no display is needed.

#include "apps/kestrel/Commands.h"

#include "apps/kestrel/Gui.h"
#include "apps/kestrel/Summary.h"
#include "apps/kestrel/Terminal.h"
#include "platform/ui/Forms.h"
#include "platform/ui/Menus.h"
#include "plot/KesPlot.h"
#include "reports/KesClass.h"
#include "reports/Kesoutpt.h"

#include <iostream>

namespace kes::app {

namespace {

// Saves the first window shown modally while it is in scope as File, then
// closes it as the OK button would.
class TSaveShownWindow {
public:
  TSaveShownWindow(std::string File, std::function<void(TForm&)> Prepare = {})
      : FScope([this, file = std::move(File), prepare = std::move(Prepare)](TForm& Form) {
          if (prepare) prepare(Form);
          Form.SaveToPng(file);
          FSaved = true;
          return mrOk;
        }) {}
  bool Saved() const noexcept { return FSaved; }

private:
  bool FSaved = false;
  TModalHookScope FScope;
};

void Done(const TSaveShownWindow& Saver, const std::string& File) {
  if (!Saver.Saved()) throw Exception("no window was shown, so '" + File + "' was not written");
  std::cout << EscapeControls(File) << "\n";
  Flush();
}

// The item of the class table window's combo box for class-cache entry E.
void ChooseEntry(TClassDisplayForm& Form, int Entry) { Form.ComboBox1->UserSelected(Entry); }

// Draws the plot the options ask for with the plot window's own commands,
// as a user would pick them from its buttons and menus.
void DrawPlot(TKestrelPlotForm& Form, const TOptions& Options) {
  TPopupHookScope popups([](TPopupMenu&) {});  // menus open nowhere
  if (Options.Kind == "order") {
    Form.sbtnInputOrder->Click();
    Form.FirstSet1->Click();
    for (int set = 2; set <= Options.Set.value_or(1); ++set) {
      Form.sbtnInputOrder->Click();
      if (!Form.NextSet1->Enabled())
        throw Exception("there is no record set " + std::to_string(*Options.Set) + ": the plot has " +
                        std::to_string(set - 1) + " sets of " + std::to_string(plot::nPlot) +
                        " records");
      Form.NextSet1->Click();
    }
  } else {
    TSpeedButton* button = Options.Kind == "histogram" ? Form.sbtnHistogram
                           : Options.Kind == "polygon" ? Form.sbtnFreqPolygon
                                                       : Form.sbtnCumHistogram;
    button->Click();
    TMenuItem* entry = nullptr;
    for (TMenuItem* item : {Form.N51, Form.N101, Form.N151, Form.N201, Form.N251, Form.N351, Form.N501})
      if (Options.Entry && item->Tag() == *Options.Entry) entry = item;
    if (entry)
      entry->Click();
    else
      Form.PlotHistogram1->Click();
  }
  // A plot that cannot be drawn says why in the status line.
  if (plot::glLastDrawn == TDrawHistory::None)
    throw Exception("nothing to plot: " + Form.StatusBar->Caption());
}

} // namespace

int RunPlot(const TOptions& Options) {
  TProgressBar bar(Options.Progress);
  TTerminalMessages messages(true, &bar);
  TDataSource source(Options);
  SummarizeExplained(source);
  bar.Finish();
  TSaveShownWindow saver(Options.Png, [&](TForm& Form) {
    if (auto* plotForm = dynamic_cast<TKestrelPlotForm*>(&Form)) DrawPlot(*plotForm, Options);
  });
  source.Visit([](auto& stats) { stats.SummaryChart(); });
  Done(saver, Options.Png);
  return 0;
}

int RunWindow(const TOptions& Options) {
  if (Options.Window == "plot") return RunPlot(Options);
  if (Options.Window == "main") {
    TKestrelMainForm form(nullptr, Options.Database.empty() ? SampleDatabase() : Options.Database);
    form.SaveToPng(Options.Png);
    std::cout << EscapeControls(Options.Png) << "\n";
    Flush();
    return 0;
  }
  TProgressBar bar(Options.Progress);
  TTerminalMessages messages(true, &bar);
  TDataSource source(Options);
  if (Options.Window == "summary") {
    TSaveShownWindow saver(Options.Png);
    RunExplained(source, [&] { source.Visit([](auto& stats) { stats.Output(); }); });
    bar.Finish();
    Done(saver, Options.Png);
    return 0;
  }
  SummarizeExplained(source);
  bar.Finish();
  TSaveShownWindow saver(Options.Png, [&](TForm& Form) {
    auto* classes = dynamic_cast<TClassDisplayForm*>(&Form);
    if (classes && Options.Entry) ChooseEntry(*classes, *Options.Entry);
  });
  source.Visit([](auto& stats) { stats.FrequencyDisplay(); });
  Done(saver, Options.Png);
  return 0;
}

} // namespace kes::app
