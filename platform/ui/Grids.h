#pragma once
// A read-only grid of text cells with fixed heading rows and columns.

#include <kestrel/platform/rtl/Export.h>
#include <kestrel/platform/ui/Controls.h>

#include <string>
#include <vector>

namespace KES_API kes {

enum TScrollStyle : std::uint8_t { ssNone, ssHorizontal, ssVertical, ssBoth };

// Cells are addressed (column, row) from 0; the first FixedCols columns and
// FixedRows rows are headings that do not scroll. Changing ColCount or
// RowCount keeps the cells that remain. The grid is never edited by the
// user. With a vertical scroll bar, rows below the visible area scroll.
class TStringGrid : public TControl {
public:
  explicit TStringGrid(TComponent* AOwner);

  const TPublishedProperties* Published() const override;
  bool IsWindowed() const noexcept override { return true; }

  int ColCount() const noexcept { return FColCount; }
  void SetColCount(int Value);
  int RowCount() const noexcept { return FRowCount; }
  void SetRowCount(int Value);
  int FixedCols() const noexcept { return FFixedCols; }
  void SetFixedCols(int Value);
  int FixedRows() const noexcept { return FFixedRows; }
  void SetFixedRows(int Value);

  // ERangeError "Grid index out of range (col, row)" outside the grid.
  const std::string& Cells(int ACol, int ARow) const;
  void SetCells(int ACol, int ARow, const std::string& Value);

  int DefaultColWidth() const noexcept { return FDefaultColWidth; }
  void SetDefaultColWidth(int Value);
  int DefaultRowHeight() const noexcept { return FDefaultRowHeight; }
  void SetDefaultRowHeight(int Value);
  // ERangeError outside 0..ColCount()-1.
  int ColWidths(int ACol) const;
  void SetColWidths(int ACol, int Value);

  TScrollStyle ScrollBars() const noexcept { return FScrollBars; }
  void SetScrollBars(TScrollStyle Value);
  // Kept for form files (goFixedVertLine, …); the grid never edits.
  unsigned Options() const noexcept { return FOptions; }
  void SetOptions(unsigned Value) { FOptions = Value; }
  // The first scrolling row shown.
  int TopRow() const noexcept { return FTopRow; }
  void SetTopRow(int Value);
  // How many scrolling rows fit below the fixed ones.
  int VisibleRowCount() const noexcept;

  void Paint(QPainter& Painter) override;

protected:
  QWidget* CreateWidget(QWidget* ParentWidget) override;
  void UpdateWidget() override;
  void Resized() override;

private:
  friend class TGridWidget;
  void Reshape(int Cols, int Rows);
  void CheckCell(int ACol, int ARow) const;
  int MaxTopRow() const noexcept;

  int FColCount = 5;
  int FRowCount = 5;
  int FFixedCols = 1;
  int FFixedRows = 1;
  int FDefaultColWidth = 64;
  int FDefaultRowHeight = 24;
  std::vector<int> FColWidths;
  std::vector<std::string> FCells; // row-major, FColCount per row
  TScrollStyle FScrollBars = ssBoth;
  unsigned FOptions = 0;
  int FTopRow = 1;
};

} // namespace kes
