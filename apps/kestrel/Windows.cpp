// window and plot: the package's windows, filled by their own operations
// and saved as PNG pictures through the modal hook, so no display is needed.

#include "apps/kestrel/Commands.h"

#include "apps/kestrel/Gui.h"
#include "apps/kestrel/Summary.h"
#include "apps/kestrel/Terminal.h"
#include <kestrel/platform/ui/Forms.h>
#include <kestrel/platform/ui/Menus.h>
#include <kestrel/plot/KesPlot.h>
#include <kestrel/reports/KesClass.h>
#include <kestrel/reports/Kesoutpt.h>

#include <QImage>

#include <cassert>
#include <iostream>
#include <optional>
#include <string_view>

namespace kes::app {

namespace {

// The window as PNG bytes, written whole or not at all; never over the
// database being read.
void SavePicture(TForm& Form, const std::string& File, const std::string& Database) {
  WritePicture(Form.PaintToImage(), File, Database);
}

// Saves the first window shown modally while it is in scope as File, then
// closes it as the OK button would.
class TSaveShownWindow {
public:
  TSaveShownWindow(std::string File, std::string Database, std::function<void(TForm&)> Prepare = {})
      : FScope([this, file = std::move(File), db = std::move(Database),
                prepare = std::move(Prepare)](TForm& Form) {
          if (prepare) prepare(Form);
          SavePicture(Form, file, db);
          FSaved = true;
          return mrOk;
        }) {}
  bool Saved() const noexcept { return FSaved; }

private:
  bool FSaved = false;
  TModalHookScope FScope;
};

// The name of the picture written; a picture on standard output is all
// that goes there.
void Written(const std::string& File) {
  if (File == "-") return;
  std::cout << EscapeControls(File) << "\n";
  Flush();
}

void Done(const TSaveShownWindow& Saver, const std::string& File) {
  if (!Saver.Saved()) throw Exception("no window was shown, so '" + File + "' was not written");
  Written(File);
}

// The item of the class table window's combo box for class-cache entry E.
void ChooseEntry(TClassDisplayForm& Form, int Entry) { Form.ComboBox1->UserSelected(Entry); }

// Draws the plot the options ask for with the plot window's own commands,
// as a user would pick them from its buttons and menus.
void DrawPlot(TKestrelPlotForm& Form, const TOptions& Options) {
  TPopupHookScope popups([](TPopupMenu&) {}); // menus open nowhere
  if (Options.Kind == "order") {
    Form.sbtnInputOrder->Click();
    Form.FirstSet1->Click();
    for (int set = 2; set <= Options.Set.value_or(1); ++set) {
      Form.sbtnInputOrder->Click();
      if (!Form.NextSet1->Enabled())
        throw Exception("there is no record set " + std::to_string(*Options.Set) +
                        ": the plot has " + std::to_string(set - 1) + " sets of " +
                        std::to_string(plot::nPlot) + " records");
      Form.NextSet1->Click();
    }
  } else {
    TSpeedButton* button = Options.Kind == "histogram" ? Form.sbtnHistogram
        : Options.Kind == "polygon"                    ? Form.sbtnFreqPolygon
                                                       : Form.sbtnCumHistogram;
    button->Click();
    TMenuItem* entry = nullptr;
    for (TMenuItem* item :
         {Form.N51, Form.N101, Form.N151, Form.N201, Form.N251, Form.N351, Form.N501})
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

int RunWindowCommand(const TOptions& Options, TDataRun* Data) {
  assert((Data != nullptr) == ReadsData(Options) &&
         "data open exactly when the command reads them");
  switch (Options.Command) {
  case TCommand::Plot: return RunPlot(Options, *Data);
  case TCommand::Window: return RunWindow(Options, Data);
  case TCommand::Report: return RunReport(Options, *Data);
  case TCommand::Gui: return RunGui(Options);
  default:
    throw Exception(std::string("not a command that opens windows: ") +
                    CommandName(Options.Command));
  }
}

int RunWithWindows(const TOptions& Options) {
  std::optional<TDataRun> data;
  if (ReadsData(Options)) data.emplace(Options);
  return RunWindowCommand(Options, data ? &*data : nullptr);
}

void WritePicture(const QImage& Image, const std::string& File, const std::string& Database) {
  WriteOutputFile(File, EncodePng(Image), "picture", {Database});
}

int RunPlot(const TOptions& Options, TDataRun& Data) {
  TDataSource& source = Data.Source;
  SummarizeExplained(source);
  Data.Bar.Finish();
  TSaveShownWindow saver(Options.Png, source.DatabasePath(), [&](TForm& Form) {
    if (auto* plotForm = dynamic_cast<TKestrelPlotForm*>(&Form)) DrawPlot(*plotForm, Options);
  });
  source.Visit([](auto& stats) { stats.SummaryChart(); });
  Done(saver, Options.Png);
  return 0;
}

int RunWindow(const TOptions& Options, TDataRun* Data) {
  if (Options.Window == "main") {
    const std::string database = Options.Database.empty() ? SampleDatabase() : Options.Database;
    // Data that cannot be read is an error here, not a box in an empty
    // window's picture.
    TableNames(database, Options.Separator);
    TKestrelMainForm form(nullptr, database);
    SavePicture(form, Options.Png, database);
    Written(Options.Png);
    return 0;
  }
  assert(Data && "window opened without its data");
  if (Options.Window == "plot") return RunPlot(Options, *Data);
  TDataSource& source = Data->Source;
  if (Options.Window == "summary") {
    TSaveShownWindow saver(Options.Png, source.DatabasePath());
    RunExplained(source, [&] { source.Visit([](auto& stats) { stats.Output(); }); });
    Data->Bar.Finish();
    Done(saver, Options.Png);
    return 0;
  }
  SummarizeExplained(source);
  Data->Bar.Finish();
  TSaveShownWindow saver(Options.Png, source.DatabasePath(), [&](TForm& Form) {
    auto* classes = dynamic_cast<TClassDisplayForm*>(&Form);
    if (classes && Options.Entry) ChooseEntry(*classes, *Options.Entry);
  });
  source.Visit([](auto& stats) { stats.FrequencyDisplay(); });
  Done(saver, Options.Png);
  return 0;
}

} // namespace kes::app
