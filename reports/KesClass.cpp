/*
 * Fills a string grid from the class frequencies a statistics dataset already holds and shows it
 * modally. Open sends a table or query through the Fill template, which writes grid and captions
 * and hands back the scale factor. SetDataset must come before the combo box is used, because
 * ComboBox1Change finds its dataset through the shared glDataset pointer. That handler switches
 * the cached class entry and calls Open again to redraw.
 */
#include <kestrel/reports/KesClass.h>

#include <kestrel/components/KesQuery.h>
#include <kestrel/components/KesTable.h>
#include <kestrel/components/KesText.h>
#include <kestrel/platform/rtl/Format.h>
#include <kestrel/platform/rtl/SysUtils.h>
#include <kestrel/platform/ui/Clipbrd.h>
#include <kestrel/toolkit/KesTools.h>

#include <cmath>

namespace kes {

TClassDisplayForm* ClassDisplayForm = nullptr;

namespace {

// The caller's variable that designates the dataset shown, as SetDataset
// left it.
TDataSet** glDataset = nullptr;

// Two overloads let Fill name either component, the right one being picked at compile time.
std::string ShownName(const TKestrelTable& Table) { return DataName(Table); }
// A query without SQL text yet (a component just made) has no first line:
// the window still opens on its ten empty classes, with an empty name.
std::string ShownName(const TKestrelQuery& Query) {
  return Query.SQL().Count() == 0 ? std::string() : DataName(Query);
}

// Rows 1..FreqClasses, labDataID and the caption; returns ScaleBy.
template <class TStats> double Fill(TClassDisplayForm& Form, TStats& Stats) {
  TStringGrid& grid = *Form.StringGrid1;
  const Word classes = Stats.FreqClasses();
  // One row more than the classes, for the headings: 10 classes give 11 rows, and the loop writes
  // rows 1 to 10.
  grid.SetRowCount(classes + 1);
  for (int i = 1; i <= classes; ++i) {
    const Word k = ToWord(i);
    grid.SetCells(0, i, IntToStr(i));
    grid.SetCells(1, i, FormatFloat("000.000", Stats.GetdsClassStart(k)));
    grid.SetCells(2, i, FormatFloat("000.000", Stats.GetdsClassEnd(k)));
    grid.SetCells(3, i, IntToStr(Stats.GetdsClassCountWide(k)));
    grid.SetCells(4, i, FormatFloat("#000.00", Stats.GetdsClassPercent(k)));
    grid.SetCells(5, i, FormatFloat("000.000", Stats.GetdsClassCumPercent(k)));
  }
  // Rewritten in full on each fill, so the scale note that Open appends never piles up across
  // refreshes.
  Form.labDataID->SetCaption(ShownName(Stats) + ": " + Stats.StatFieldName());
  Form.SetCaption(Stats.Name() + " Class Frequency Data");
  return Stats.ScaleBy();
}

} // namespace

const TFormClass& TClassDisplayForm::Class() {
  using T = TClassDisplayForm;
  static const TFormClass cls = TFormClass("TClassDisplayForm")
                                    .Field("OKBtn", &T::OKBtn)
                                    .Field("Panel1", &T::Panel1)
                                    .Field("StringGrid1", &T::StringGrid1)
                                    .Field("Label1", &T::Label1)
                                    .Field("Label2", &T::Label2)
                                    .Field("labDataID", &T::labDataID)
                                    .Field("ComboBox1", &T::ComboBox1)
                                    .Method("ComboBox1Change", &T::ComboBox1Change);
  return cls;
}

TClassDisplayForm::TClassDisplayForm(TComponent* AOwner) : TForm(AOwner) {
  // The control pointers are null until ReadForm has bound them, so it must run before OKBtn is
  // touched.
  ReadForm(Class(), ":/kestrel/KesClass.kfm");
  OKBtn->SetCancel(true);
  AddShortCut("Ctrl+C", [this](TObject* Sender) { CopyToClipboard(Sender); });
}

std::string TClassDisplayForm::TableText() const {
  std::string text;
  // Tabs go only between cells, so six columns give five tabs, and the last row ends with a
  // newline too.
  for (int row = 0; row < StringGrid1->RowCount(); ++row) {
    for (int col = 0; col < StringGrid1->ColCount(); ++col)
      text += (col ? "\t" : "") + StringGrid1->Cells(col, row);
    text += "\n";
  }
  return text;
}

void TClassDisplayForm::CopyToClipboard(TObject*) { SetClipboardText(TableText()); }

void TClassDisplayForm::SetDataset(TDataSet*& DataSet) { glDataset = &DataSet; }

void TClassDisplayForm::Open(TDataSet*& DataSet) {
  static const char* const headings[] = {"Class",      "Class Min",  "Class Max",
                                         "Class Freq", "Percentage", "Cumulative %"};
  for (int c = 0; c < 6; ++c) StringGrid1->SetCells(c, 0, headings[c]);
  // A dataset of another class leaves the scale difference at 0.
  double scale = 1;
  // A null DataSet fails both casts, leaving scale at 1 and the earlier rows and captions in
  // place.
  if (auto* table = dynamic_cast<TKestrelTable*>(DataSet)) scale = Fill(*this, *table);
  if (auto* query = dynamic_cast<TKestrelQuery*>(DataSet)) scale = Fill(*this, *query);
  if (std::fabs(scale - 1) >= 0.0001)
    labDataID->SetCaption(labDataID->Caption() + " (Scaled by " + FloatToStr(scale) + ")");
  // The class-count box covers the label's line from its left edge on.
  labDataID->HintWhenCut(ComboBox1->Left());
  if (!Visible()) ShowModal();
}

void TClassDisplayForm::ComboBox1Change(TObject*) {
  // A text not in the list gives a negative index, which imax raises to 0.
  const int entry = imax(ComboBox1->Items().IndexOf(ComboBox1->Text()), 0);
  // Read through the remembered address at each change, so a dataset assigned to the caller's
  // variable since then is the one used.
  TDataSet* dataset = glDataset ? *glDataset : nullptr;
  if (auto* table = dynamic_cast<TKestrelTable*>(dataset))
    table->SetClassDataFromCache(entry);
  else if (auto* query = dynamic_cast<TKestrelQuery*>(dataset))
    query->SetClassDataFromCache(entry);
  ComboBox1->SetText(ComboBox1->Items()[entry]);
  // The window is visible here, so this call refills it without a second ShowModal.
  if (glDataset) Open(*glDataset);
}

} // namespace kes
