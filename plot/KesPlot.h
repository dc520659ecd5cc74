#pragma once
// The plot window: the analysed field of one statistics dataset drawn by
// record order (in record sets), as a histogram, a frequency polygon or a
// cumulative percent histogram, with colour choices and a read-out of the
// class under the pointer. Every statistics component owns one, hidden;
// SummaryChart shows it modally through Plot.
//
// All drawing state lives in the module variables of namespace plot, shared
// by every plot window of the process: safe because the window is modal, so
// at most one is shown at a time. Drawing goes to the image's own bitmap
// (306 x 213 at the design size) without antialiasing, so every pixel is
// where the arithmetic below puts it.
//
// Data the plots cannot scale are drawn as far as they make sense and never
// raise a floating-point error: a field with fewer than two values (count
// -1) or a RecordPlotCount of 0 draws nothing by record order; all values
// equal put every dot at mid-height; classes of no width draw no class
// plot, and classes without counts (before any summary) no histogram or
// polygon. Where nothing is drawn the status line says why, and the
// pointer read-out stays silent over classes of no width. Pixel positions
// are worked out in extended precision, cut toward zero and kept within
// +-1e9, never outside the 32-bit range.

#include <kestrel/platform/db/DB.h>
#include <kestrel/platform/rtl/Arrays.h>
#include <kestrel/platform/rtl/Export.h>
#include <kestrel/platform/rtl/SysUtils.h>
#include <kestrel/platform/ui/Buttons.h>
#include <kestrel/platform/ui/ExtCtrls.h>
#include <kestrel/platform/ui/Forms.h>
#include <kestrel/platform/ui/Menus.h>
#include <kestrel/platform/ui/StdCtrls.h>

#include <cstdint>
#include <string>

namespace KES_API kes {

/// The kind of plot drawn or chosen.
enum class TDrawHistory : std::uint8_t {
  None = 0,
  InputOrder = 1,
  Histogram = 2,
  Polygon = 3,
  CumulHistogram = 4,
};

/// The values of one record set: position i is record glStart + i.
using TPlotValues = TStaticArray<double, 1, 10000>;

/// The plot window of a statistics dataset: its field by record order (in
/// record sets), as a histogram, a frequency polygon or a cumulative
/// percent histogram. Shown modally by Plot (and a component's
/// SummaryChart); GUI thread only. Its drawing state is shared by every
/// plot window of the process, which is sound because at most one modal
/// window shows at a time.
class TKestrelPlotForm : public TForm {
public:
  /// Reads its layout from ":/kestrel/KesPlot.kfm" and runs FormCreate;
  /// hidden until Plot shows it.
  explicit TKestrelPlotForm(TComponent* AOwner);
  /// Puts back the hint handler that FormCreate replaced.
  ~TKestrelPlotForm() override;

  // ---- controls
  /// The controls of the form file (resources/KesPlot.kfm), bound when the
  /// form is read: the button bar, the image and its axis labels, the
  /// status line and the colour, record-set and class-count menus.
  /// @{
  TPanel* Panel1 = nullptr;
  TSpeedButton* sbtnInputOrder = nullptr;
  TSpeedButton* sbtnHistogram = nullptr;
  TSpeedButton* sbtnFreqPolygon = nullptr;
  TSpeedButton* sbtnCumHistogram = nullptr;
  TSpeedButton* sbtnReset = nullptr;
  TSpeedButton* sbtnColor = nullptr;
  TSpeedButton* sbtnClose = nullptr;
  TPanel* Panel2 = nullptr;
  TImage* PlotImage = nullptr;
  TLabel* yMaxLabel = nullptr;
  TLabel* yMidLabel = nullptr;
  TLabel* yMinLabel = nullptr;
  TLabel* xMinLabel = nullptr;
  TLabel* xMidLabel = nullptr;
  TLabel* xMaxLabel = nullptr;
  TPanel* StatusBar = nullptr;
  TPopupMenu* ColorPopup = nullptr;
  TMenuItem* Plots1 = nullptr;
  TMenuItem* mnuBlack = nullptr;
  TMenuItem* mnuMaroon = nullptr;
  TMenuItem* mnuGray = nullptr;
  TMenuItem* mnuBlue = nullptr;
  TMenuItem* mnuGreen = nullptr;
  TMenuItem* N1 = nullptr;
  TMenuItem* Background1 = nullptr;
  TMenuItem* White1 = nullptr;
  TMenuItem* Yellow1 = nullptr;
  TMenuItem* Aqua1 = nullptr;
  TMenuItem* Teal1 = nullptr;
  TPopupMenu* ScatterPopup = nullptr;
  TMenuItem* FirstSet1 = nullptr;
  TMenuItem* PrevSet1 = nullptr;
  TMenuItem* NextSet1 = nullptr;
  TPopupMenu* HistogramPopup = nullptr;
  TMenuItem* FrequencyClasses1 = nullptr;
  TMenuItem* N51 = nullptr;
  TMenuItem* N101 = nullptr;
  TMenuItem* N151 = nullptr;
  TMenuItem* N201 = nullptr;
  TMenuItem* N251 = nullptr;
  TMenuItem* N351 = nullptr;
  TMenuItem* N501 = nullptr;
  TMenuItem* N1001 = nullptr;
  TMenuItem* N2 = nullptr;
  TMenuItem* PlotHistogram1 = nullptr;
  /// @}

  // ---- opening, axes, surface

  /// Takes counts and value range from Dataset (a TKestrelTable or a
  /// TKestrelQuery; anything else raises EInvalidCast before the window
  /// shows) and shows the window modally. Dataset must live until Plot
  /// returns; the window keeps no reference to it afterwards. Errors of the
  /// first load reach the caller.
  void Plot(TDataSet*& Dataset);
  /// n, nPlot, the first set and the value range from a statistics table or
  /// query (EInvalidCast for any other dataset). nPlot is 0 when the field
  /// has fewer than two values or RecordPlotCount is 0.
  void InitTable(TDataSet*& Dataset);
  /// InitTable for a statistics query.
  void InitQuery(TDataSet*& Dataset);
  /// The six axis labels: ends and middle of each axis, with at most 7
  /// significant digits and the given decimals.
  void SetAxes(double xFrom, double xTo, double yFrom, double yTo, Word xDigits, Word yDigits);
  /// Image visible, brush DotColor, font FontColor "Arial" 5 points.
  void SetCanvas(TObject* Sender);
  /// Color becomes the background and covers the whole surface.
  void SetCanvasColor(TColor Color);
  /// Clears caption, labels, surface, the image's hint and the read-out.
  void ResetPlotEnv(TObject* Sender);
  /// Draws again what glLastDrawn names, in the current colours, and shows
  /// the dot colour on the "Color" button.
  void Redraw(TObject* Sender);
  /// TForm's own ShowHint stays reachable beside the handler below.
  using TForm::ShowHint;
  /// The application's hint handler: the current hint to the status line.
  void ShowHint(TObject* Sender);
  /// Enables or disables Item; a disabled item loses its hint.
  void EnableMenuItem(TMenuItem* Item, bool Enable);

  // ---- events of the window
  /// Installs the hint handler and sets the default colours (white
  /// background, the Color button's dot colour); nothing is drawn yet.
  void FormCreate(TObject* Sender);
  /// Every activation clears the surface and switches Prior and Next off.
  void FormActivate(TObject* Sender);
  /// Opens the colour menu under the Color button.
  void sbtnColorClick(TObject* Sender);
  /// Closes the window.
  void sbtnCloseClick(TObject* Sender);
  /// Ctrl+S: the window as a PNG picture, to a file the user names in a file
  /// dialog; a file that cannot be written is told in a message box. Escape
  /// closes the window as sbtnClose does.
  void SavePicture(TObject* Sender);
  /// Sets the dot colour (black, maroon, gray, navy, green) and draws again.
  /// @{
  void mnuBlackClick(TObject* Sender);
  void mnuMaroonClick(TObject* Sender);
  void mnuGrayClick(TObject* Sender);
  void mnuBlueClick(TObject* Sender);
  void mnuGreenClick(TObject* Sender);
  /// @}
  /// Sets the background colour (white, yellow, aqua, teal) and draws again.
  /// @{
  void White1Click(TObject* Sender);
  void Yellow1Click(TObject* Sender);
  void Aqua1Click(TObject* Sender);
  void Teal1Click(TObject* Sender);
  /// @}

  // ---- values by record order, in record sets
  /// Opens the record-set menu under its button.
  void sbtnInputOrderClick(TObject* Sender);
  /// Switches off the set commands that lead nowhere and writes their hints.
  void ScatterPopupPopup(TObject* Sender);
  /// Draws the first set: records 1 to RecordPlotCount.
  void FirstSet1Click(TObject* Sender);
  /// Draws the set before the current one.
  void PrevSet1Click(TObject* Sender);
  /// Draws the set after the current one.
  void NextSet1Click(TObject* Sender);
  /// Moves the set window by the shifts and reloads Values from the dataset;
  /// false, changing nothing, when the new end would pass the larger of
  /// 10000 and n, the new start would not be positive, or nPlot is 0.
  bool NextPlotSet(TPlotValues& Values, std::int32_t StartShift, std::int32_t StopShift);
  /// Draws the current set from x, without reading the dataset.
  void PlotNextSet(TObject* Sender);
  /// A dot in the box (X, Y)-(X + Size, Y + Size), flood-filled with the
  /// brush up to the background colour CanvasColor (Color is not read).
  void DrawDots(std::int32_t X, std::int32_t Y, Word Size, TColor Color);

  // ---- class plots
  /// Chooses the histogram, the polygon or the cumulative histogram and
  /// opens the class-count menu under its button.
  /// @{
  void sbtnHistogramClick(TObject* Sender);
  void sbtnFreqPolygonClick(TObject* Sender);
  void sbtnCumHistogramClick(TObject* Sender);
  /// @}
  /// Draws the plot of the button that opened the class popup.
  void PlotHistogram1Click(TObject* Sender);
  /// Sender is a class-count item: its tag's cached classes become the
  /// dataset's, the item alone is checked, and the plot is drawn again.
  void FreqClassSet(TObject* Sender);
  /// Checks Item alone of the class-count items.
  void CheckItem(TMenuItem* Item);
  /// Draws the histogram of the current classes; the status line says why
  /// when there is nothing to draw (no classes of width, no counts).
  void PlotHistogram(TObject* Sender);
  /// Draws the frequency polygon of the current classes; as PlotHistogram
  /// when there is nothing to draw.
  void PlotFreqPolygon(TObject* Sender);
  /// Draws the cumulative percent histogram of the current classes.
  void PlotCumHistogram(TObject* Sender);

  // ---- pointer read-out
  /// Over a histogram or polygon the image's hint names the class under X.
  void PlotImageMouseMove(TObject* Sender, TShiftState Shift, int X, int Y);
  /// Remembers the pointer's X for the read-out.
  void PlotImageMouseDown(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y);

  /// The form class: the controls of the form file and its handlers.
  static const TFormClass& Class();

private:
  void OpenPopupUnder(TPopupMenu& Popup, const TSpeedButton& Button);
  void SetDotColor(TColor Color, TObject* Sender);
  void SetBackground(TColor Color, TObject* Sender);
  /// One bar per class, HeightOf(i) of the full height high, in a random
  /// colour; with WriteCounts each class count on its bar.
  template <class S, class F> void DrawBars(S& Stats, const F& HeightOf, bool WriteCounts);
  /// Why the current plot cannot be drawn, or empty when it can.
  std::string InputOrderFault() const;
  std::string ClassPlotFault(bool NeedsCounts) const;
};

/// The form's designer variable; nothing in the package assigns or reads it.
extern TKestrelPlotForm* KestrelPlotForm;

// The state every plot window shares; all zero when the module is loaded.
namespace plot {
extern TDataSet** glDataset; ///< the caller's dataset variable, while shown
extern TDrawHistory glLastDrawn; ///< what the surface shows now
extern TDrawHistory glCurrentPlot; ///< which plot the class popup draws
extern std::int32_t n; ///< loaded values of the dataset
extern Word nPlot; ///< records per record set
extern std::int32_t glStart; ///< first record of the current set
extern std::int32_t glStop; ///< last record of the current set
extern TPlotValues x; ///< the current set's values
extern double xmin, xmax; ///< smallest and largest loaded value
extern double WidthScale; ///< 1 - 1/nPlot (1 while nPlot is 0)
extern double HeightScale; ///< 0.95
extern double PlotWidth; ///< image width * WidthScale
extern double PlotHeight; ///< image height * HeightScale
extern std::int32_t lastX; ///< where the mouse was last pressed
extern TColor DotColor;
extern TColor CanvasColor;
extern TColor FontColor;
} // namespace plot

} // namespace kes
