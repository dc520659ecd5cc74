#pragma once
// The windows of a statistics component, as the statistics see them: an
// interface that the window library (Kestrel::Widgets) fills in as it is
// linked or loaded. A process that runs Qt's widgets gets it however it was
// linked: when the linker dropped it, it is loaded at the first component
// or message box. A process with the statistics library alone and no Qt has
// none and needs no windowing system; its components own no windows, and
// the first display call loads the window library next to this one.
//
// Threads: the windows are made, shown and freed on the GUI thread
// (platform/rtl/Screen.h), and so are the components that own them.

#include <kestrel/platform/rtl/Export.h>

#include <memory>

namespace KES_API kes {

class TDataSet;

/// A window that a statistics component owns: its class table window or its
/// plot window, made hidden with the component and freed with it.
class TOwnedWindow {
public:
  virtual ~TOwnedWindow() = default;
  /// Shows the window modally for the dataset in the caller's variable,
  /// which lives until Show returns; errors of the window reach the caller.
  virtual void Show(TDataSet*& DataSet) = 0;
};

/// How the window library makes and shows the windows of the components.
struct TStatisticsWindowOps {
  /// A new hidden class table window, and a new hidden plot window.
  /// @{
  std::unique_ptr<TOwnedWindow> (*CreateClassDisplay)();
  std::unique_ptr<TOwnedWindow> (*CreatePlot)();
  /// @}
  /// A summary window of its own for the dataset, shown modally, freed on
  /// return (also when the summary fails).
  void (*ShowOutput)(TDataSet*& DataSet);
};

/// Called once by the window library as it loads.
void RegisterStatisticsWindows(const TStatisticsWindowOps& Ops);
/// The registered windows (loading the window library first in a process
/// that runs Qt), or nullptr while the window library is not loaded.
const TStatisticsWindowOps* StatisticsWindows() noexcept;
/// Loads the window library that lies next to the statistics library, unless
/// it is loaded already. Exception "Cannot load the package's windows: " and
/// the loader's reason (which names the file) when it cannot, or when the
/// library registers no windows.
void LoadWindowLibrary();

} // namespace kes
