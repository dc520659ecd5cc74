// window and plot: the package's windows, filled by their own operations
// and saved as PNG pictures through the modal hook, so no display is needed.

#include "apps/kestrel/Commands.h"

#include "apps/kestrel/Summary.h"
#include "apps/kestrel/Terminal.h"
#include "platform/ui/Forms.h"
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

} // namespace

int RunWindow(const TOptions& Options) {
  if (Options.Window == "plot") return RunPlot(Options);
  TTerminalMessages messages(true);
  TProgressBar bar(Options.Progress != TProgressMode::Never);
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
