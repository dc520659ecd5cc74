/*
 * Draws statistics of one dataset field on a bitmap in a modal window: values in dataset order, a
 * histogram, a frequency polygon or a cumulative histogram. Plot stores the dataset reference, the
 * counts and the drawing area in the variables of namespace plot, then shows the window; the
 * handlers work from those variables, so they need Plot to be running. A drawing method clears the
 * surface with ResetPlotEnv, stops with a status text if there is nothing to plot, and otherwise
 * sets the axes, draws and records itself in glLastDrawn. Redraw uses that record to repeat the
 * plot after a colour change, and the pointer read-out uses it to choose its hint.
 */
#include <kestrel/plot/KesPlot.h>

#include <kestrel/components/KesQuery.h>
#include <kestrel/components/KesTable.h>
#include <kestrel/components/KesText.h>
#include <kestrel/platform/rtl/FloatMath.h>
#include <kestrel/platform/rtl/Format.h>
#include <kestrel/platform/rtl/Random.h>
#include <kestrel/platform/ui/Application.h>
#include <kestrel/platform/ui/FileDialogs.h>
#include <kestrel/toolkit/KesTools.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace kes {

TKestrelPlotForm* KestrelPlotForm = nullptr;

namespace plot {
// Points at the caller's dataset variable, not at the dataset. It is null except while Plot runs,
// so code reached from a handler checks it first.
TDataSet** glDataset = nullptr;
// The plot now on the surface, which Redraw repeats. ResetPlotEnv clears it and a drawing method
// sets it as its last step, so a plot that stops on a fault leaves None.
TDrawHistory glLastDrawn = TDrawHistory::None;
// The plot that the shared class menu will draw, chosen by the button that opened the menu. It may
// differ from glLastDrawn until the user picks a menu item.
TDrawHistory glCurrentPlot = TDrawHistory::None;
// Number of values in the field; below 1 when there are none or the field could not be loaded.
std::int32_t n = 0;
// Number of records in one set of the dataset-order plot, at most n; 0 means that this plot is not
// possible.
Word nPlot = 0;
// First and last record number of the current set, counted from 1.
std::int32_t glStart = 0;
std::int32_t glStop = 0;
// The values last fetched by NextPlotSet, stored from index 1. PlotNextSet draws from here, so a
// change of colour needs no new fetch.
TPlotValues x;
// Smallest and largest value of the field. Despite their names they scale the vertical axis of the
// dataset-order plot.
double xmin = 0, xmax = 0;
double WidthScale = 0;
double HeightScale = 0;
// The part of the image, in pixels, that the plots scale to; Plot computes both sizes once, before
// the window is shown.
double PlotWidth = 0;
double PlotHeight = 0;
// Column of the last mouse click, or 0 after a reset; the read-out compares the pointer with it.
std::int32_t lastX = 0;
TColor DotColor = 0;
TColor CanvasColor = 0;
TColor FontColor = 0;
} // namespace plot

using namespace plot;

namespace {

// Far outside any bitmap, yet a box or a line a few pixels wide around it
// stays inside the 32-bit range.
constexpr std::int32_t kPixelLimit = 1'000'000'000;

// Cuts toward zero, as pixel positions are taken, within +-kPixelLimit (NaN
// gives the lower limit): drawing at the limit and drawing further out leave
// the bitmap alike. Positions are worked out in Extended and cut from it
// directly: rounding a quotient to double first moves a pixel that lies just
// below a whole column or row over to it.
std::int32_t Trunc(Extended Value) {
  // Written as a negated comparison so that NaN, for which every comparison is false, also ends
  // here rather than in the cast, which is undefined for it.
  if (!(Value > -kPixelLimit)) return -kPixelLimit;
  if (Value > kPixelLimit) return kPixelLimit;
  // The cast drops the fraction: 12.9 gives 12 and -0.5 gives 0.
  return static_cast<std::int32_t>(Value);
}

// The same for integer positions a few pixels on from a clamped one.
std::int32_t Clamp(long long Value) {
  return static_cast<std::int32_t>(std::clamp<long long>(Value, -kPixelLimit, kPixelLimit));
}

// A bar's top row kept one row above the bitmap at most: the canvas walks
// every row of a rectangle, and rows above the bitmap show nothing.
std::int32_t BarTop(std::int32_t Top) { return std::max(Top, -1); }

// The window whose ShowHint is installed as the application's hint handler,
// with the handler it replaced, in creation order. Windows may be destroyed
// in any order: each one gives its predecessor's handler to its successor,
// or back to the application when it is the last, so no handler ever points
// into a freed window.
struct THintLink {
  TKestrelPlotForm* Form;
  // The handler that was active before Form installed its own; empty once it has been moved on.
  TNotifyEvent Previous;
};
std::vector<THintLink>& HintChain() {
  static std::vector<THintLink> chain;
  return chain;
}

// The handler a window installs; its type tells the application's handler
// apart from anyone else's.
struct TPlotHintHandler {
  TKestrelPlotForm* Form;
  void operator()(TObject* Sender) const { Form->ShowHint(Sender); }
};

bool HandlerIsOf(const TNotifyEvent& Handler, const TKestrelPlotForm* Form) {
  // target gives null when the stored handler is of another type, so a handler installed by other
  // code is never mistaken for a window's.
  const TPlotHintHandler* h = Handler.target<TPlotHintHandler>();
  return h && h->Form == Form;
}

// A null dataset fails the cast as well and raises EInvalidCast, so the reference returned is to a
// real object.
template <class T> T& CheckedCast(TDataSet* Dataset) {
  T* typed = dynamic_cast<T*>(Dataset);
  if (!typed) throw EInvalidCast("Invalid class typecast");
  return *typed;
}

// Runs Body on the plotted dataset as the statistics table or query it is.
template <class F> decltype(auto) WithStats(F&& Body) {
  // With no dataset this falls through to the query cast, which throws; the fault checks therefore
  // test glDataset before they come here. Body is compiled for both the table and the query type,
  // so it may use only what both offer and must return the same type for each.
  TDataSet* dataset = glDataset ? *glDataset : nullptr;
  if (dynamic_cast<TTable*>(dataset)) return Body(CheckedCast<TKestrelTable>(dataset));
  return Body(CheckedCast<TKestrelQuery>(dataset));
}

// How captions name the data: the table's file name, or the first SQL line
// less its first 13 characters. The polygon names a table by its whole
// TableName.
std::string Source(TKestrelTable& Table, bool WholeTableName = false) {
  return WholeTableName ? Table.TableName() : DataName(Table);
}
std::string Source(TKestrelQuery& Query, bool = false) { return DataName(Query); }

// Halfway between two values, without overflow on the way.
double Middle(double From, double To) {
  return static_cast<double>((static_cast<Extended>(From) + To) / 2);
}

std::string Fixed(double Value, int Precision, int Digits) {
  return FloatToStrF(Value, TFloatFormat::ffFixed, Precision, Digits);
}

template <class S> void Init(S& Stats) {
  // Sets up the counts and the first record set. With 250 values and a RecordPlotCount of 100,
  // nPlot is 100 and the set is records 1 to 100.
  n = Stats.GetdsDataCount();
  // A field that could not be loaded counts -1: no record sets then, and
  // nothing is narrowed out of range.
  nPlot = n < 1 ? Word{0} : ToWord(imin(n, Stats.RecordPlotCount()));
  glStart = 1;
  glStop = nPlot;
  xmin = Stats.dsMinimum;
  xmax = Stats.dsMaximum;
}

// The pixel column of a class bound across Width, as the bars and the
// read-out share them.
template <class S> std::int32_t ClassBorder(S& Stats, double Bound, double Width) {
  // Maps the span from the start of the first class to the end of the last onto 0 to Width. With
  // classes from 10 to 30 and a Width of 400, a bound of 15 lands on column 100. The span must not
  // be zero, which callers make sure of through ClassPlotFault.
  const double lo = Stats.GetdsClassStart(1);
  const double hi = Stats.GetdsClassEnd(Stats.FreqClasses());
  return Trunc((static_cast<Extended>(Bound) - lo) / (static_cast<Extended>(hi) - lo) * Width);
}

const char* const kNoValues = "Nothing to plot: the field has fewer than two values.";

} // namespace

// ---- the form ---------------------------------------------------------------

const TFormClass& TKestrelPlotForm::Class() {
  using T = TKestrelPlotForm;
  // Ties the names used in the form resource to the members of this class, controls first and
  // handlers after them. A renamed member can keep its string, but a changed string must be
  // changed in the resource too. The table is built once and shared.
  static const TFormClass cls = TFormClass("TKestrelPlotForm")
                                    .Field("Panel1", &T::Panel1)
                                    .Field("sbtnInputOrder", &T::sbtnInputOrder)
                                    .Field("sbtnHistogram", &T::sbtnHistogram)
                                    .Field("sbtnFreqPolygon", &T::sbtnFreqPolygon)
                                    .Field("sbtnCumHistogram", &T::sbtnCumHistogram)
                                    .Field("sbtnReset", &T::sbtnReset)
                                    .Field("sbtnColor", &T::sbtnColor)
                                    .Field("sbtnClose", &T::sbtnClose)
                                    .Field("Panel2", &T::Panel2)
                                    .Field("PlotImage", &T::PlotImage)
                                    .Field("yMaxLabel", &T::yMaxLabel)
                                    .Field("yMidLabel", &T::yMidLabel)
                                    .Field("yMinLabel", &T::yMinLabel)
                                    .Field("xMinLabel", &T::xMinLabel)
                                    .Field("xMidLabel", &T::xMidLabel)
                                    .Field("xMaxLabel", &T::xMaxLabel)
                                    .Field("StatusBar", &T::StatusBar)
                                    .Field("ColorPopup", &T::ColorPopup)
                                    .Field("Plots1", &T::Plots1)
                                    .Field("mnuBlack", &T::mnuBlack)
                                    .Field("mnuMaroon", &T::mnuMaroon)
                                    .Field("mnuGray", &T::mnuGray)
                                    .Field("mnuBlue", &T::mnuBlue)
                                    .Field("mnuGreen", &T::mnuGreen)
                                    .Field("N1", &T::N1)
                                    .Field("Background1", &T::Background1)
                                    .Field("White1", &T::White1)
                                    .Field("Yellow1", &T::Yellow1)
                                    .Field("Aqua1", &T::Aqua1)
                                    .Field("Teal1", &T::Teal1)
                                    .Field("ScatterPopup", &T::ScatterPopup)
                                    .Field("FirstSet1", &T::FirstSet1)
                                    .Field("PrevSet1", &T::PrevSet1)
                                    .Field("NextSet1", &T::NextSet1)
                                    .Field("HistogramPopup", &T::HistogramPopup)
                                    .Field("FrequencyClasses1", &T::FrequencyClasses1)
                                    .Field("N51", &T::N51)
                                    .Field("N101", &T::N101)
                                    .Field("N151", &T::N151)
                                    .Field("N201", &T::N201)
                                    .Field("N251", &T::N251)
                                    .Field("N351", &T::N351)
                                    .Field("N501", &T::N501)
                                    .Field("N1001", &T::N1001)
                                    .Field("N2", &T::N2)
                                    .Field("PlotHistogram1", &T::PlotHistogram1)
                                    .Method("FormCreate", &T::FormCreate)
                                    .Method("FormActivate", &T::FormActivate)
                                    .Method("ResetPlotEnv", &T::ResetPlotEnv)
                                    .Method("sbtnColorClick", &T::sbtnColorClick)
                                    .Method("sbtnCloseClick", &T::sbtnCloseClick)
                                    .Method("mnuBlackClick", &T::mnuBlackClick)
                                    .Method("mnuMaroonClick", &T::mnuMaroonClick)
                                    .Method("mnuGrayClick", &T::mnuGrayClick)
                                    .Method("mnuBlueClick", &T::mnuBlueClick)
                                    .Method("mnuGreenClick", &T::mnuGreenClick)
                                    .Method("White1Click", &T::White1Click)
                                    .Method("Yellow1Click", &T::Yellow1Click)
                                    .Method("Aqua1Click", &T::Aqua1Click)
                                    .Method("Teal1Click", &T::Teal1Click)
                                    .Method("sbtnInputOrderClick", &T::sbtnInputOrderClick)
                                    .Method("ScatterPopupPopup", &T::ScatterPopupPopup)
                                    .Method("FirstSet1Click", &T::FirstSet1Click)
                                    .Method("PrevSet1Click", &T::PrevSet1Click)
                                    .Method("NextSet1Click", &T::NextSet1Click)
                                    .Method("sbtnHistogramClick", &T::sbtnHistogramClick)
                                    .Method("sbtnFreqPolygonClick", &T::sbtnFreqPolygonClick)
                                    .Method("sbtnCumHistogramClick", &T::sbtnCumHistogramClick)
                                    .Method("FreqClassSet", &T::FreqClassSet)
                                    .Method("PlotHistogram1Click", &T::PlotHistogram1Click)
                                    .Method("PlotImageMouseMove", &T::PlotImageMouseMove)
                                    .Method("PlotImageMouseDown", &T::PlotImageMouseDown);
  return cls;
}

TKestrelPlotForm::TKestrelPlotForm(TComponent* AOwner) : TForm(AOwner) {
  // Goes first because it fills in the control pointers that the handlers use without a null
  // check.
  ReadForm(Class(), ":/kestrel/KesPlot.kfm");
  AddShortCut("Esc", [this](TObject* Sender) { sbtnCloseClick(Sender); });
  AddShortCut("Ctrl+S", [this](TObject* Sender) { SavePicture(Sender); });
}

void TKestrelPlotForm::SavePicture(TObject*) {
  const std::string file = PromptForSaveFile(
      this, {"Save the plot as a PNG picture", "PNG pictures (*.png)", "plot.png", "png"});
  // An empty name means that no file was chosen, so nothing is written.
  if (file.empty()) return;
  // A failed save is reported in a message box and the plot window stays usable.
  try {
    SaveToPng(file);
  } catch (const Exception& e) {
    MessageDlg(e.Message(), TMsgDlgType::mtError, mbOK);
  }
}

// Takes this window out of the hint chain. With windows A, B and C created in that order,
// destroying B hands A's handler, which B had replaced, to C; destroying C later then gives the
// application A's handler.
TKestrelPlotForm::~TKestrelPlotForm() {
  std::vector<THintLink>& chain = HintChain();
  const auto self = std::find_if(chain.begin(), chain.end(),
                                 [this](const THintLink& l) { return l.Form == this; });
  // A window whose FormCreate did not run has no link, and so nothing to undo.
  if (self == chain.end()) return;
  const auto next = self + 1;
  if (next != chain.end()) {
    // The application's handler belongs to a later window here, so just that window's record of
    // its predecessor changes.
    next->Previous = std::move(self->Previous);
  } else if (HandlerIsOf(Application().OnHint(), this)) {
    // Restores the old handler only if this window's own is still installed; one that other code
    // has set since stays in place.
    Application().SetOnHint(std::move(self->Previous));
  }
  // Comes last, since erasing invalidates both self and next.
  chain.erase(self);
}

void TKestrelPlotForm::FormCreate(TObject*) {
  // SetOnHint returns the handler it replaces, and that is what the link keeps for the destructor.
  HintChain().push_back({this, Application().SetOnHint(TPlotHintHandler{this})});
  // The colour button's font holds the starting dot colour, and Redraw writes later choices back
  // to it.
  DotColor = sbtnColor->Font().Color();
  CanvasColor = clWhite;
  // A bar alone leaves both the tooltip and the status part of the hint empty.
  PlotImage->SetHint("|");
  glLastDrawn = TDrawHistory::None;
}

void TKestrelPlotForm::FormActivate(TObject* Sender) {
  PlotImage->Canvas().Refresh();
  ResetPlotEnv(Sender);
  sbtnReset->SetEnabled(true);
  // Stepping stays off until FirstSet1Click has loaded a set; before that x holds no values for
  // this dataset.
  NextSet1->SetEnabled(false);
  PrevSet1->SetEnabled(false);
  if (nPlot == 0 && glDataset) StatusBar->SetCaption(InputOrderFault());
}

// ---- opening ----------------------------------------------------------------

void TKestrelPlotForm::Plot(TDataSet*& Dataset) {
  // Must be set before InitTable or InitQuery and stay set until ShowModal returns, as the
  // window's handlers read the data through it.
  glDataset = &Dataset;
  // The caller's variable may go once Plot returns: the reference goes
  // first, so no handler of a hidden window can reach a gone dataset.
  struct TForget {
    // Being a destructor, this also runs when a cast or the modal loop throws.
    ~TForget() { glDataset = nullptr; }
  } forget;
  if (dynamic_cast<TTable*>(Dataset))
    InitTable(Dataset);
  else
    InitQuery(Dataset);
  // Leaves a strip at the right so that the last dot, drawn rightwards from its column, has room.
  // With nPlot 50 the scale is 0.98, and an image 500 wide gives a PlotWidth of 490. The test for
  // 0 avoids a division by zero.
  WidthScale = nPlot == 0 ? 1.0 : static_cast<double>(1 - 1 / static_cast<Extended>(nPlot));
  // Keeps the top twentieth of the image free: at a height of 400 the tallest bar is 380 rows high
  // and starts at row 20.
  HeightScale = 0.95;
  PlotWidth = static_cast<double>(static_cast<Extended>(PlotImage->Width()) * WidthScale);
  PlotHeight = static_cast<double>(static_cast<Extended>(PlotImage->Height()) * HeightScale);
  FontColor = clNavy;
  // Blocks until the window closes, so everything the handlers read has to be set above this line.
  ShowModal();
}

void TKestrelPlotForm::InitTable(TDataSet*& Dataset) { Init(CheckedCast<TKestrelTable>(Dataset)); }

void TKestrelPlotForm::InitQuery(TDataSet*& Dataset) { Init(CheckedCast<TKestrelQuery>(Dataset)); }

// ---- axes, surface, colours ---------------------------------------------------

void TKestrelPlotForm::SetAxes(double xFrom, double xTo, double yFrom, double yTo, Word xDigits,
                               Word yDigits) {
  // The middle labels show the plain mean of the two ends, so an axis from 0 to 100 without
  // decimals reads 0, 50 and 100.
  xMinLabel->SetCaption(Fixed(xFrom, 7, xDigits));
  xMaxLabel->SetCaption(Fixed(xTo, 7, xDigits));
  xMidLabel->SetCaption(Fixed(Middle(xFrom, xTo), 7, xDigits));
  yMinLabel->SetCaption(Fixed(yFrom, 7, yDigits));
  yMaxLabel->SetCaption(Fixed(yTo, 7, yDigits));
  yMidLabel->SetCaption(Fixed(Middle(yFrom, yTo), 7, yDigits));
}

void TKestrelPlotForm::SetCanvas(TObject*) {
  PlotImage->SetVisible(true);
  TCanvas& canvas = PlotImage->Canvas();
  canvas.Refresh();
  // Gives the brush the dot colour again; SetCanvasColor leaves it in the background colour, and
  // dots drawn with that would not show.
  canvas.Brush().SetColor(DotColor);
  canvas.Font().SetColor(FontColor);
  canvas.Font().SetName("Arial");
  canvas.Font().SetSize(5);
}

// Paints over the whole image and thereby erases the plot, so a caller that wants to keep the plot
// must draw it again.
void TKestrelPlotForm::SetCanvasColor(TColor Color) {
  CanvasColor = Color;
  TCanvas& canvas = PlotImage->Canvas();
  canvas.Brush().SetColor(Color);
  canvas.FillRect(Rect(0, 0, PlotImage->Width(), PlotImage->Height()));
}

// Brings the window back to its empty state before each plot. The background is filled before
// SetCanvas runs, because filling changes the brush that the dots need.
void TKestrelPlotForm::ResetPlotEnv(TObject* Sender) {
  SetCaption("Kestrel Dataset Plot Form");
  for (TLabel* label : {yMinLabel, yMidLabel, yMaxLabel, xMinLabel, xMidLabel, xMaxLabel})
    label->SetCaption("");
  SetCanvasColor(CanvasColor);
  SetCanvas(Sender);
  PlotImage->SetHint("|");
  PlotImage->SetShowHint(false);
  // Cleared here and set again by a plot that succeeds, so after a fault Redraw has nothing to
  // repeat.
  glLastDrawn = TDrawHistory::None;
  lastX = 0;
}

// Repeats the plot on the surface with the current colours. The switch reads glLastDrawn before
// the called method resets it. The dataset-order plot reuses the values in x and so shows the same
// record set; the bar plots draw new random bar colours.
void TKestrelPlotForm::Redraw(TObject* Sender) {
  switch (glLastDrawn) {
  case TDrawHistory::InputOrder: PlotNextSet(Sender); break;
  case TDrawHistory::Histogram: PlotHistogram(Sender); break;
  case TDrawHistory::Polygon: PlotFreqPolygon(Sender); break;
  case TDrawHistory::CumulHistogram: PlotCumHistogram(Sender); break;
  case TDrawHistory::None: break;
  }
  sbtnColor->Font().SetColor(DotColor);
}

void TKestrelPlotForm::ShowHint(TObject*) { StatusBar->SetCaption(Application().Hint()); }

void TKestrelPlotForm::EnableMenuItem(TMenuItem* Item, bool Enable) {
  Item->SetEnabled(Enable);
  if (!Item->Enabled()) Item->SetHint("");
}

void TKestrelPlotForm::OpenPopupUnder(TPopupMenu& Popup, const TSpeedButton& Button) {
  // Adds up the positions of the form, the panel and the button, because Popup takes a screen
  // point. The menu opens below the button, starting at its middle: a button at 20 with a width of
  // 30 contributes 35.
  Popup.Popup(Left() + Panel1->Left() + Button.Left() + Button.Width() / 2,
              Top() + Panel1->Top() + Button.Top() + Button.Height());
}

void TKestrelPlotForm::sbtnColorClick(TObject*) { OpenPopupUnder(*ColorPopup, *sbtnColor); }

void TKestrelPlotForm::sbtnCloseClick(TObject*) { Close(); }

void TKestrelPlotForm::SetDotColor(TColor Color, TObject* Sender) {
  DotColor = Color;
  Redraw(Sender);
}

void TKestrelPlotForm::SetBackground(TColor Color, TObject* Sender) {
  // The fill comes first and stands by itself if nothing has been plotted yet; otherwise Redraw
  // puts the plot back on it.
  SetCanvasColor(Color);
  Redraw(Sender);
}

void TKestrelPlotForm::mnuBlackClick(TObject* Sender) { SetDotColor(clBlack, Sender); }
void TKestrelPlotForm::mnuMaroonClick(TObject* Sender) { SetDotColor(clMaroon, Sender); }
void TKestrelPlotForm::mnuGrayClick(TObject* Sender) { SetDotColor(clGray, Sender); }
// This item sets clNavy, the colour Plot also uses for the canvas font, and not a bright blue.
void TKestrelPlotForm::mnuBlueClick(TObject* Sender) { SetDotColor(clNavy, Sender); }
void TKestrelPlotForm::mnuGreenClick(TObject* Sender) { SetDotColor(clGreen, Sender); }
void TKestrelPlotForm::White1Click(TObject* Sender) { SetBackground(clWhite, Sender); }
void TKestrelPlotForm::Yellow1Click(TObject* Sender) { SetBackground(clYellow, Sender); }
void TKestrelPlotForm::Aqua1Click(TObject* Sender) { SetBackground(clAqua, Sender); }
void TKestrelPlotForm::Teal1Click(TObject* Sender) { SetBackground(clTeal, Sender); }

// ---- record sets ----------------------------------------------------------------

std::string TKestrelPlotForm::InputOrderFault() const {
  // The missing dataset or missing values are reported first, since nPlot is 0 in that case too
  // and the second message would then blame the wrong cause. An empty result means that the plot
  // can be drawn.
  if (!glDataset || n < 1) return kNoValues;
  if (nPlot == 0) return "Nothing to plot by dataset order: RecordPlotCount is 0.";
  return std::string();
}

void TKestrelPlotForm::sbtnInputOrderClick(TObject*) {
  OpenPopupUnder(*ScatterPopup, *sbtnInputOrder);
}

// Refreshes the items just before the menu shows. It can only switch the stepping items off, as
// their present state is part of the condition; the click handlers are what switch them on.
void TKestrelPlotForm::ScatterPopupPopup(TObject*) {
  FirstSet1->SetHint("Plot first " + IntToStr(nPlot) + " records.");
  PrevSet1->SetEnabled(PrevSet1->Enabled() && glStart > 1);
  NextSet1->SetEnabled(NextSet1->Enabled() && glStop < imin(n, 10000));
  if (PrevSet1->Enabled())
    PrevSet1->SetHint("Plot records " + IntToStr(glStart - nPlot) + " to " +
                      IntToStr(glStop - imin(nPlot, glStop - glStart)) + ".");
  else
    PrevSet1->SetHint("No prior record set.");
  if (NextSet1->Enabled()) {
    // With 250 values, sets of 100 and records 1 to 100 on show, this offers records 101 to 200.
    // The upper end is held to n for a shorter last set.
    NextSet1->SetHint("Plot records " + IntToStr(glStart + nPlot) + " to " +
                      IntToStr(imin(n, glStop + nPlot)) + ".");
  } else {
    // Standing at the last record means either that one set held everything or that the user has
    // stepped through to the end; glStart tells the two apart.
    if (glStop == n)
      NextSet1->SetHint(glStart == 1 ? "Only one set of records."
                                     : "All records have been plotted.");
    if (glStop > 10000) NextSet1->SetHint("Cannot plot records above " + IntToStr(glStop) + ".");
  }
}

// Moves the record window by the two shifts and loads its values. A refused move returns false and
// leaves glStart, glStop and Values as they were; callers use the result to enable or disable a
// menu item.
bool TKestrelPlotForm::NextPlotSet(TPlotValues& Values, std::int32_t StartShift,
                                   std::int32_t StopShift) {
  if (nPlot == 0 || !glDataset) return false;
  // The sums are made in 64 bits so that a large shift cannot overflow before it is tested.
  if (static_cast<long long>(glStop) + StopShift > imax(10000, n) ||
      static_cast<long long>(glStart) + StartShift <= 0)
    return false;
  glStart = imax(1, glStart + StartShift);
  glStop = imin(n, glStop + StopShift);
  WithStats([&](auto& stats) {
    for (std::int32_t i = 1; i <= glStop - glStart; ++i) {
      // Every record past the store answers 0; beyond 65535 it is asked as
      // 65535 rather than narrowed out of range.
      const std::int32_t record = std::min(glStart + i, std::int32_t{65535});
      Values[i] = stats.GetdsValue(static_cast<Word>(record));
    }
  });
  return true;
}

void TKestrelPlotForm::FirstSet1Click(TObject* Sender) {
  // The window is set directly and then loaded with shifts of zero, so this works from whatever
  // set was shown before.
  glStart = 1;
  glStop = nPlot;
  NextSet1->SetEnabled(NextPlotSet(x, 0, 0));
  PrevSet1->SetEnabled(false);
  PlotNextSet(Sender);
}

void TKestrelPlotForm::NextSet1Click(TObject* Sender) {
  // The end moves by no more than the records that remain. With n 250, sets of 100 and glStop 200,
  // the shifts are 100 and 50, and the window goes from 101 to 200 on to 201 to 250.
  NextSet1->SetEnabled(NextPlotSet(x, nPlot, imin(nPlot, n - glStop)));
  PrevSet1->SetEnabled(true);
  PlotNextSet(Sender);
}

void TKestrelPlotForm::PrevSet1Click(TObject* Sender) {
  NextSet1->SetEnabled(true);
  PrevSet1->SetEnabled(NextPlotSet(x, -nPlot, -imin(nPlot, glStop - glStart)));
  PlotNextSet(Sender);
}

// Draws the values already in x and fetches none, so the click handlers must call NextPlotSet
// first.
void TKestrelPlotForm::PlotNextSet(TObject* Sender) {
  ResetPlotEnv(Sender);
  const std::string fault = InputOrderFault();
  if (!fault.empty()) {
    StatusBar->SetCaption(fault);
    return;
  }
  // Record numbers run along the bottom without decimals; the field's values go up the side with
  // two.
  SetAxes(glStart, glStop, xmin, xmax, 0, 2);
  const std::string field = WithStats([](auto& s) { return s.StatFieldName(); });
  const std::string source = WithStats([](auto& s) { return Source(s); });
  SetCaption("Plot of " + field + " from " + source + " by Dataset Order");
  const int H = PlotImage->Height();
  const std::int32_t d = glStop - glStart;
  // The difference is taken in Extended because two large values of opposite sign could overflow a
  // double.
  const Extended range = static_cast<Extended>(xmax) - xmin;
  for (std::int32_t i = 1; i <= d; ++i) {
    // The last value lands on PlotWidth. If d is 0 the loop does not run, so there is no division
    // by zero.
    const std::int32_t X = Trunc(static_cast<Extended>(i) / d * PlotWidth);
    // All values equal: no vertical scale, so every dot sits at mid-height.
    const Extended rise =
        range > 0 ? (static_cast<Extended>(x[i]) - xmin) * PlotHeight / range : PlotHeight / 2.0L;
    // Rows count downwards, so the rise is taken from the height. A value halfway between xmin and
    // xmax, with PlotHeight 380 and a height of 400, rises 190 and sits at row 210.
    DrawDots(X, H - Trunc(rise), 4, CanvasColor);
  }
  // The read-out describes classes, which this plot does not show, so its tooltip is off.
  PlotImage->SetShowHint(false);
  glLastDrawn = TDrawHistory::InputOrder;
}

// X and Y are the top left corner of the dot, not its centre. The colour parameter has no name and
// is not used; the fill takes CanvasColor directly, which is also what the callers pass.
void TKestrelPlotForm::DrawDots(std::int32_t X, std::int32_t Y, Word Size, TColor) {
  TCanvas& canvas = PlotImage->Canvas();
  const std::int32_t x1 = Clamp(X), y1 = Clamp(Y);
  const std::int32_t x2 = Clamp(static_cast<long long>(X) + Size);
  const std::int32_t y2 = Clamp(static_cast<long long>(Y) + Size);
  canvas.Ellipse(x1, y1, x2, y2);
  // The fill starts from the centre, two pixels in for a size of 4, with CanvasColor given as the
  // border colour.
  canvas.FloodFill(Clamp(static_cast<long long>(X) + Size / 2),
                   Clamp(static_cast<long long>(Y) + Size / 2), CanvasColor, fsBorder);
  canvas.Refresh();
}

// ---- class plots ------------------------------------------------------------------

std::string TKestrelPlotForm::ClassPlotFault(bool NeedsCounts) const {
  // Returns the first reason why a class plot cannot be drawn, or an empty string. The order
  // matters: the width test reads class 1 and the last class, so there must be at least one class
  // by then.
  if (!glDataset || n < 1) return kNoValues;
  return WithStats([&](auto& s) -> std::string {
    if (s.FreqClasses() < 1) return "Nothing to plot: there are no frequency classes.";
    // Guards the division by the class span in ClassBorder and the polygon. The negated form
    // rejects NaN bounds as well.
    if (!(s.GetdsClassEnd(s.FreqClasses()) > s.GetdsClassStart(1)))
      return "Nothing to plot: all values are equal, so the classes have no width.";
    // The histogram and the polygon divide by the largest class count and ask for this test; the
    // cumulative plot divides by 100 and the read-out by no count, so they do not.
    if (NeedsCounts && s.GetdsModeClassWide() < 1)
      return "Nothing to plot: the classes hold no counts yet (summarize the dataset first).";
    return std::string();
  });
}

void TKestrelPlotForm::sbtnHistogramClick(TObject*) {
  // The three class plots share one menu. The button just records which plot is meant and labels
  // the menu item; drawing waits for PlotHistogram1Click or FreqClassSet.
  glCurrentPlot = TDrawHistory::Histogram;
  PlotHistogram1->SetCaption("Plot &Histogram");
  OpenPopupUnder(*HistogramPopup, *sbtnHistogram);
}

void TKestrelPlotForm::sbtnFreqPolygonClick(TObject*) {
  glCurrentPlot = TDrawHistory::Polygon;
  PlotHistogram1->SetCaption("Plot &Polygon");
  OpenPopupUnder(*HistogramPopup, *sbtnFreqPolygon);
}

void TKestrelPlotForm::sbtnCumHistogramClick(TObject*) {
  glCurrentPlot = TDrawHistory::CumulHistogram;
  PlotHistogram1->SetCaption("Plot &Histogram");
  OpenPopupUnder(*HistogramPopup, *sbtnCumHistogram);
}

void TKestrelPlotForm::PlotHistogram1Click(TObject* Sender) {
  switch (glCurrentPlot) {
  case TDrawHistory::Histogram: PlotHistogram(Sender); break;
  case TDrawHistory::Polygon: PlotFreqPolygon(Sender); break;
  case TDrawHistory::CumulHistogram: PlotCumHistogram(Sender); break;
  // No class plot has been chosen yet, so there is nothing to draw.
  default: break;
  }
}

// Serves all the items for the number of classes, which differ in their Tag. The class data is
// changed before the plot is drawn, or the old classes would appear.
void TKestrelPlotForm::FreqClassSet(TObject* Sender) {
  auto* item = dynamic_cast<TMenuItem*>(Sender);
  if (!item) throw EInvalidCast("Invalid class typecast");
  WithStats([&](auto& s) { s.SetClassDataFromCache(item->Tag()); });
  CheckItem(item);
  PlotHistogram1Click(Sender);
}

void TKestrelPlotForm::CheckItem(TMenuItem* Item) {
  // Works like a radio group: checking one item clears the other seven.
  for (TMenuItem* i : {N51, N101, N151, N201, N251, N351, N501, N1001}) i->SetChecked(i == Item);
}

void TKestrelPlotForm::PlotHistogram(TObject* Sender) {
  ResetPlotEnv(Sender);
  // Tested after the reset, so a fault leaves an empty surface with its reason in the status bar
  // and no stale plot.
  if (const std::string fault = ClassPlotFault(true); !fault.empty()) {
    StatusBar->SetCaption(fault);
    return;
  }
  // Reseeds the random numbers that colour the bars, so the colours change from one drawing to the
  // next.
  Randomize();
  WithStats([&](auto& s) {
    // The vertical axis ends at the largest class count, which matches the heights below: they are
    // fractions of that count. With a largest count of 40, a class of 10 gets 0.25 of PlotHeight.
    SetAxes(s.GetdsClassStart(1), s.GetdsClassEnd(s.FreqClasses()), 0, s.GetdsModeClassWide(), 2,
            0);
    SetCaption("Histogram for " + s.StatFieldName() + " from " + Source(s));
    DrawBars(
        s,
        [&](Word i) {
          return static_cast<Extended>(s.GetdsClassCountWide(i)) / s.GetdsModeClassWide();
        },
        s.GetdsModeClassWide() < 1000);
  });
  PlotImage->SetShowHint(true);
  glLastDrawn = TDrawHistory::Histogram;
}

void TKestrelPlotForm::PlotFreqPolygon(TObject* Sender) {
  ResetPlotEnv(Sender);
  if (const std::string fault = ClassPlotFault(true); !fault.empty()) {
    StatusBar->SetCaption(fault);
    return;
  }
  WithStats([&](auto& s) {
    const int W = PlotImage->Width(), H = PlotImage->Height();
    const Word classes = s.FreqClasses();
    const double lo = s.GetdsClassStart(1), hi = s.GetdsClassEnd(classes);
    SetAxes(lo, hi, 0, s.GetdsModeClassWide(), 2, 0);
    SetCaption("Frequency Polygon for " + s.StatFieldName() + " from " + Source(s, true));
    TCanvas& canvas = PlotImage->Canvas();
    // The outline starts at the bottom left corner and is closed down to the bottom right one
    // after the last class.
    canvas.MoveTo(0, H);
    for (Word i = 1; i <= classes; ++i) {
      // A class is marked at its middle. For classes from 0 to 10 with the first ending at 2, the
      // middle is 1, which at a PlotWidth of 490 gives column 49.
      const double mid = Middle(s.GetdsClassStart(i), s.GetdsClassEnd(i));
      const std::int32_t X =
          Trunc((static_cast<Extended>(mid) - lo) * PlotWidth / (static_cast<Extended>(hi) - lo));
      const std::int32_t Y = H -
          Trunc(static_cast<Extended>(s.GetdsClassCountWide(i)) / s.GetdsModeClassWide() *
                PlotHeight);
      canvas.Brush().SetColor(DotColor);
      canvas.Pen().SetColor(clBlack);
      // The line is drawn before the dot, so the dot lies on top of the line's end.
      canvas.LineTo(X, Y);
      DrawDots(X, Y, 4, CanvasColor);
    }
    canvas.LineTo(W, H);
  });
  PlotImage->SetShowHint(true);
  glLastDrawn = TDrawHistory::Polygon;
}

void TKestrelPlotForm::PlotCumHistogram(TObject* Sender) {
  ResetPlotEnv(Sender);
  if (const std::string fault = ClassPlotFault(false); !fault.empty()) {
    StatusBar->SetCaption(fault);
    return;
  }
  Randomize();
  WithStats([&](auto& s) {
    // The axis is fixed at 0 to 100 because the bars show cumulative percentages; a class at 25
    // percent is drawn at a quarter of PlotHeight, and no counts are written.
    SetAxes(s.GetdsClassStart(1), s.GetdsClassEnd(s.FreqClasses()), 0, 100, 2, 0);
    SetCaption("Cumulative % Histogram for " + s.StatFieldName() + " from " + Source(s));
    DrawBars(
        s, [&](Word i) { return static_cast<Extended>(s.GetdsClassCumPercent(i)) / 100; }, false);
  });
  PlotImage->SetShowHint(true);
  glLastDrawn = TDrawHistory::CumulHistogram;
}

// Draws one bar for each class. HeightOf gives a bar's height as a fraction of PlotHeight, so the
// same code serves counts and percentages. Callers must have passed ClassPlotFault, as the borders
// divide by the class span.
template <class S, class F>
void TKestrelPlotForm::DrawBars(S& Stats, const F& HeightOf, bool WriteCounts) {
  const int W = PlotImage->Width(), H = PlotImage->Height();
  TCanvas& canvas = PlotImage->Canvas();
  // A count is written from its bar's centre and is wider than a narrow
  // bar: written as each bar is drawn, the next bar would cover its right
  // part (510 would read "5"). So every count waits until all bars stand,
  // and the counts are then written in class order, a later one over an
  // earlier one where they overlap.
  struct TCountLabel {
    std::int32_t X, Y;
    std::string Text;
  };
  std::vector<TCountLabel> counts;
  for (Word i = 1; i <= Stats.FreqClasses(); ++i) {
    const std::int32_t left = ClassBorder(Stats, Stats.GetdsClassStart(i), W);
    const std::int32_t right = ClassBorder(Stats, Stats.GetdsClassEnd(i), W);
    // With a height of 400, PlotHeight 380 and a fraction of 0.25, the bar is 95 rows high and its
    // top is row 305.
    const std::int32_t top = BarTop(H - Trunc(HeightOf(i) * PlotHeight));
    const std::int32_t bottom = H;
    canvas.Pen().SetColor(clBlack);
    canvas.Font().SetColor(clBlack);
    canvas.Font().SetSize(7);
    // One random number supplies two colour parts: the remainder by 256 is red, the quotient is
    // green, and blue stays 0. For example, 1000 gives red 232 and green 3.
    const int r = Random(65535);
    canvas.Brush().SetColor(RGB(r % 256, r / 256, 0));
    canvas.Rectangle(left, top, right, bottom);
    // Set back to white so that the counts written after the loop do not get the last bar's colour
    // behind them.
    canvas.Brush().SetColor(clWhite);
    if (WriteCounts)
      counts.push_back({Trunc((static_cast<double>(left) + right) / 2),
                        Trunc((static_cast<double>(top) + bottom) / 2),
                        IntToStr(Stats.GetdsClassCountWide(i))});
  }
  // The canvas is as the last bar left it: black 7-point text on white.
  for (const TCountLabel& c : counts) canvas.TextOut(c.X, c.Y, c.Text);
}

// ---- pointer read-out -----------------------------------------------------------

void TKestrelPlotForm::PlotImageMouseMove(TObject*, TShiftState, int X, int) {
  // Classes of no width have no borders to find X between: stay silent.
  if (!ClassPlotFault(false).empty()) {
    PlotImage->SetHint("|");
    return;
  }
  WithStats([&](auto& s) {
    const int W = PlotImage->Width();
    const Word classes = s.FreqClasses();
    const double lo = s.GetdsClassStart(1), hi = s.GetdsClassEnd(classes);
    // Width of the first class in pixels, which the click prompt below uses as its distance. A
    // first class from 0 to 2 out of 0 to 10 on an image 500 wide gives 100.
    const double w =
        static_cast<double>((static_cast<Extended>(s.GetdsClassEnd(1)) - s.GetdsClassStart(1)) * W /
                            (static_cast<Extended>(hi) - lo));
    for (Word g = 1; g <= classes; ++g) {
      const std::int32_t left = ClassBorder(s, s.GetdsClassStart(g), W);
      const std::int32_t right = ClassBorder(s, s.GetdsClassEnd(g), W);
      // Both borders count as inside and the loop runs on after a match, so on a column shared by
      // two classes the later one sets the hint. With a border at 100, column 100 reads as class
      // 2.
      if (X < left || X > right) continue;
      const std::string M = Fixed(Middle(s.GetdsClassStart(g), s.GetdsClassEnd(g)), 8, 2);
      // The text reports a class count, which fits the histogram and the polygon; for any other
      // state of the surface the hint is blanked.
      if (glLastDrawn != TDrawHistory::Histogram && glLastDrawn != TDrawHistory::Polygon) {
        PlotImage->SetHint("|");
        continue;
      }
      const std::string midpoint = "Class " + IntToStr(g) + " midpoint is " + M;
      // The part before the bar is the tooltip and the part after it goes to the status bar
      // through ShowHint.
      std::string hint = midpoint + "|This is class " + IntToStr(g) + ". Class frequency is " +
          IntToStr(s.GetdsClassCountWide(g)) + ".";
      // Prompts for a click once the pointer is more than one class width from the last click.
      // With w 100 and a click at 250, column 360 prompts and column 340 repeats the midpoint.
      if (std::abs(static_cast<double>(X) - lastX) > w)
        hint += " Click mouse to update class data.";
      else
        hint += " " + midpoint;
      PlotImage->SetHint(hint);
    }
  });
}

void TKestrelPlotForm::PlotImageMouseDown(TObject*, TMouseButton, TShiftState, int X, int) {
  // Only records the column; the hint itself changes with the next mouse move.
  lastX = X;
}

} // namespace kes
