#pragma once
// The windows that a statistics component owns, as the window library makes
// them for the interface of components/KesWindows.h. A host reaches the form
// behind a component's window as
//
// \code
//   #include <kestrel/components/KesTable.h>
//   #include <kestrel/reports/KesDisplay.h>
//
//   kes::TKestrelTable t(nullptr);
//   auto* own = dynamic_cast<kes::TOwnedForm<kes::TClassDisplayForm>*>(t.ClassDisplayWindow());
//   own->Form().ComboBox1->SetItemIndex(2);
// \endcode
//
// ClassDisplayWindow() and PlotWindow() are never null for a component made
// in a program that includes this header, however it was linked: including
// it takes a symbol of the window library, so a linker that drops unused
// libraries (-Wl,--as-needed) keeps it, and its windows are registered
// before main. Elsewhere they are null only in a process that runs neither
// Qt nor this library (a console host of Kestrel::Core); FrequencyDisplay and
// SummaryChart then load the library and make the window at their first
// call.
//
// Threads: components and their windows are made, shown and destroyed on
// the GUI thread (platform/rtl/Screen.h).

#include <kestrel/components/KesWindows.h>
#include <kestrel/platform/rtl/Export.h>
#include <kestrel/plot/KesPlot.h>
#include <kestrel/reports/KesClass.h>

namespace KES_API kes {

/// An owned window over one form, made with no owner and hidden.
template <class TWindowForm> class TOwnedForm : public TOwnedWindow {
public:
  TOwnedForm() : FForm(nullptr) {}
  void Show(TDataSet*& DataSet) override;
  /// The form behind the window, to set up or read before or after showing.
  TWindowForm& Form() noexcept { return FForm; }

private:
  TWindowForm FForm;
};

/// FrequencyDisplay: SetDataset, then Open, both with the caller's variable.
template <> void TOwnedForm<TClassDisplayForm>::Show(TDataSet*& DataSet);
/// SummaryChart: Plot with the caller's variable.
template <> void TOwnedForm<TKestrelPlotForm>::Show(TDataSet*& DataSet);

/// Registers this library's windows, progress dialog and message boxes with
/// the statistics components, and the two components as classes that form
/// files can make (platform/ui/FormLoader.h). The library does it as it
/// loads; further calls do nothing more. Returns true.
bool LinkWindowLibrary() noexcept;

namespace KES_HIDDEN detail {
/// What makes every program that includes this header need the library.
inline const bool WindowLibraryLinked = LinkWindowLibrary();
} // namespace detail

} // namespace kes
