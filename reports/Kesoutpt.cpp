#include "reports/Kesoutpt.h"

#include "components/KesQuery.h"
#include "components/KesTable.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/SysUtils.h"

namespace kes {

TOutputForm* OutputForm = nullptr;

namespace {

// F(x) of the window: no digit before the point for a zero integer part,
// three decimals.
std::string F(double Value) { return FormatFloat("#.000", Value); }

// The heading names the data in full: the table name as set, directory and
// all, or the whole first line of the SQL text.
std::string Heading(const TKestrelTable& Table) { return "Table: " + Table.TableName(); }
std::string Heading(const TKestrelQuery& Query) { return "Dataset Query: " + Query.SQL()[0]; }

template <class TStats> void FillLabels(TOutputForm& Form, TStats& Stats) {
  Stats.Summarize();
  Form.labTableName->SetCaption(Heading(Stats));
  Form.labFieldName->SetCaption("Field Analyzed: " + Stats.StatFieldName());
  Form.labCount->SetCaption("Record Count: " + IntToStr(Stats.GetdsDataCount()));
  Form.labMean->SetCaption("Mean: " + F(Stats.GetdsMean()));
  Form.labMin->SetCaption("Minimum: " + F(Stats.dsMinimum));
  Form.labMax->SetCaption("Maximum: " + F(Stats.dsMaximum));
  Form.labMode->SetCaption("Mode: " + F(Stats.GetdsMode()));
  Form.labMedian->SetCaption("Median: " + F(Stats.GetdsMedian()));
  Form.labTotal->SetCaption("Total: " + F(Stats.GetdsTotal()));
  Form.labCoeff->SetCaption("Coeff of Variation: " + F(Stats.GetdsCoeffVariation()));
  Form.labRange->SetCaption(FormatFloat("Range: #.000", Stats.GetdsRange()));
  Form.labVariance->SetCaption(FormatFloat("Variance: #.000", Stats.GetdsVariance()));
  Form.labStdDev->SetCaption(FormatFloat("Standard Deviation: #.000", Stats.GetdsStdDev()));
  Form.labSkew->SetCaption(FormatFloat("Skewness: #.000", Stats.GetdsSkew()) + " " +
                           Stats.GetdsSkewSign());
  Form.labKurtosis->SetCaption(FormatFloat("Kurtosis: #.000", Stats.GetdsKurtosis()));
}

// The class-verifying conversion: a query, or EInvalidCast naming what the
// dataset is not.
TKestrelQuery& AsQuery(TDataSet* DataSet) {
  if (auto* query = dynamic_cast<TKestrelQuery*>(DataSet)) return *query;
  if (!DataSet) throw EInvalidCast("Invalid class typecast: no dataset to summarise");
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
  ReadForm(Class(), ":/kestrel/Kesoutpt.kfm");
}

void TOutputForm::ShowOutput(TDataSet*& DataSet) {
  if (auto* table = dynamic_cast<TKestrelTable*>(DataSet))
    FillLabels(*this, *table);
  else
    FillLabels(*this, AsQuery(DataSet));
  Update();
  ShowModal();
}

} // namespace kes
