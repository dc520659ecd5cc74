/*
 * Computes a dataset's summary statistics and shows them as text lines in a modal window.
 * ShowOutput picks the table or query type, and FillLabels runs the summary and spreads its lines
 * over the labels. LineLabels fixes the label order for both filling and copying, so the clipboard
 * text follows the summary's order and not the layout of the form.
 */
#include <kestrel/reports/Kesoutpt.h>

#include <kestrel/components/KesQuery.h>
#include <kestrel/components/KesTable.h>
#include <kestrel/components/KesText.h>
#include <kestrel/platform/rtl/Format.h>
#include <kestrel/platform/rtl/SysUtils.h>
#include <kestrel/platform/ui/Clipbrd.h>

namespace kes {

TOutputForm* OutputForm = nullptr;

namespace {

// The value labels in the order of the summary's lines.
std::vector<TLabel*> LineLabels(const TOutputForm& Form) {
  // Lines and labels are paired by index alone, so a change in the order of SummaryLines needs the
  // same change here. The pointers are valid only once the constructor has read the form.
  return {Form.labTableName, Form.labFieldName, Form.labCount,  Form.labMean,  Form.labMin,
          Form.labMax,       Form.labMode,      Form.labMedian, Form.labTotal, Form.labCoeff,
          Form.labRange,     Form.labVariance,  Form.labStdDev, Form.labSkew,  Form.labKurtosis};
}

template <class TStats> void FillLabels(TOutputForm& Form, TStats& Stats) {
  // Runs first because the figures read below are the ones this pass leaves in the component.
  Stats.Summarize();
  const std::vector<std::string> lines = SummaryLines(SummarizedFigures(Stats));
  const std::vector<TLabel*> labels = LineLabels(Form);
  // The panel's two bevels take a pixel each at its edge.
  const int visibleRight = Form.Panel1->Width() - 2;
  // The line count drives the loop, so there must be no more lines than the fifteen labels; with
  // fewer, the remaining labels would keep their old captions.
  for (std::size_t i = 0; i < lines.size(); ++i) {
    labels[i]->SetCaption(lines[i]);
    // Follows SetCaption because whether the text is cut depends on the new caption.
    labels[i]->HintWhenCut(visibleRight);
  }
}

// The class-verifying conversion: a query, or EInvalidCast naming what the
// dataset is not.
TKestrelQuery& AsQuery(TDataSet* DataSet) {
  // The result refers to the caller's own object, and nothing is copied. A null pointer fails this
  // cast too and is caught by the next test, before the name is read.
  if (auto* query = dynamic_cast<TKestrelQuery*>(DataSet)) return *query;
  if (!DataSet) throw EInvalidCast("Invalid class typecast: no dataset to summarise");
  // A dataset named Orders is reported as "dataset 'Orders'", an unnamed one as "the dataset".
  const std::string who =
      DataSet->Name().empty() ? "the dataset" : "dataset '" + DataSet->Name() + "'";
  throw EInvalidCast("Invalid class typecast: " + who +
                     " is neither a TKestrelTable nor a TKestrelQuery");
}

} // namespace

const TFormClass& TOutputForm::Class() {
  using T = TOutputForm;
  static const TFormClass cls = TFormClass("TOutputForm")
                                    .Field("BitBtn1", &T::BitBtn1)
                                    .Field("Label1", &T::Label1)
                                    .Field("Label2", &T::Label2)
                                    .Field("Panel1", &T::Panel1)
                                    .Field("labCount", &T::labCount)
                                    .Field("labRange", &T::labRange)
                                    .Field("labMin", &T::labMin)
                                    .Field("labMax", &T::labMax)
                                    .Field("labMean", &T::labMean)
                                    .Field("labVariance", &T::labVariance)
                                    .Field("labTotal", &T::labTotal)
                                    .Field("labStdDev", &T::labStdDev)
                                    .Field("labMedian", &T::labMedian)
                                    .Field("labSkew", &T::labSkew)
                                    .Field("labKurtosis", &T::labKurtosis)
                                    .Field("labCoeff", &T::labCoeff)
                                    .Field("labMode", &T::labMode)
                                    .Field("labTableName", &T::labTableName)
                                    .Field("labFieldName", &T::labFieldName)
                                    .Field("Bevel1", &T::Bevel1);
  return cls;
}

TOutputForm::TOutputForm(TComponent* AOwner) : TForm(AOwner) {
  // Binds the label and button pointers, so BitBtn1 can be used only after it.
  ReadForm(Class(), ":/kestrel/Kesoutpt.kfm");
  BitBtn1->SetCancel(true);
  AddShortCut("Ctrl+C", [this](TObject* Sender) { CopyToClipboard(Sender); });
}

std::string TOutputForm::LinesText() const {
  std::string text;
  // Takes the full captions, including any that the panel's edge cuts off on screen.
  for (const TLabel* label : LineLabels(*this)) text += label->Caption() + "\n";
  return text;
}

void TOutputForm::CopyToClipboard(TObject*) { SetClipboardText(LinesText()); }

void TOutputForm::ShowOutput(TDataSet*& DataSet) {
  // The table is tried first and anything else goes to AsQuery, whose exception leaves before
  // ShowModal, so no window appears for an unsuitable dataset.
  if (auto* table = dynamic_cast<TKestrelTable*>(DataSet))
    FillLabels(*this, *table);
  else
    FillLabels(*this, AsQuery(DataSet));
  Update();
  // Blocks until the window is closed, which lets a caller keep the form as a local variable.
  ShowModal();
}

} // namespace kes
