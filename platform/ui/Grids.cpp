/*
 * Draws a scrolling table of text cells and keeps its scroll position, cell store and scroll bar
 * in step. Wheel, keys and bar all end in SetTopRow, which clamps the row, has the widget's Sync
 * move the bar and asks for a repaint; Paint then draws the fixed rows followed by the rows from
 * FTopRow on. Cells lie row by row in one vector, so a change of the column or row count goes
 * through Reshape, which rebuilds it. Setters that affect vertical scrolling call UpdateWidget,
 * but only once a widget exists.
 */
#include <kestrel/platform/ui/Grids.h>

#include "internal/Paint.h"
#include "internal/Widgets.h"
#include <kestrel/platform/rtl/Published.h>

#include <QKeyEvent>
#include <QPainter>
#include <QScrollBar>
#include <QWheelEvent>

#include <algorithm>

namespace kes {

namespace {
constexpr int GridBorder = 2;
constexpr int ScrollBarWidth = 16;
} // namespace

// The grid's widget: paints through the grid and carries the scroll bar.
class TGridWidget : public detail::TControlWidget {
public:
  TGridWidget(TStringGrid* Grid, QWidget* Parent) : TControlWidget(Grid, Parent), FGrid(Grid) {
    // A tab stop, so that the keyboard can scroll the rows too.
    setFocusPolicy(Qt::StrongFocus);
    // The bar is a child of this widget, which deletes it. It takes no focus, so keys keep
    // arriving at keyPressEvent.
    FBar = new QScrollBar(Qt::Vertical, this);
    FBar->setFocusPolicy(Qt::NoFocus);
    QObject::connect(FBar, &QScrollBar::valueChanged, this, [this](int v) {
      if (!FSyncing) FGrid->SetTopRow(v);
    });
  }

  void Sync() {
    // setRange and setValue can emit valueChanged. Without this flag, a bar clamped by setRange
    // would send its old position to SetTopRow and overwrite FTopRow before it is read below.
    FSyncing = true;
    const int top = FGrid->FFixedRows, max = FGrid->MaxTopRow();
    // The bar shows only when there is something to scroll; ssHorizontal gets no bar here.
    const bool wanted =
        (FGrid->FScrollBars == ssVertical || FGrid->FScrollBars == ssBoth) && max > top;
    FBar->setRange(top, std::max(top, max));
    FBar->setPageStep(std::max(1, FGrid->VisibleRowCount()));
    FBar->setValue(FGrid->FTopRow);
    FBar->setGeometry(width() - GridBorder - ScrollBarWidth, GridBorder, ScrollBarWidth,
                      std::max(0, height() - 2 * GridBorder));
    FBar->setVisible(wanted);
    FSyncing = false;
  }

  // isVisibleTo answers whether the bar would show once this widget does, so Paint gets the right
  // width even while the window is hidden.
  bool BarShown() const { return FBar->isVisibleTo(this); }

protected:
  void wheelEvent(QWheelEvent* Event) override {
    // One wheel notch is 120 units and moves three rows. Turning away from the user is positive,
    // so 240 gives 2 steps and a top row 6 lower; SetTopRow does the clamping.
    const int steps = Event->angleDelta().y() / 120;
    if (steps != 0) FGrid->SetTopRow(FGrid->FTopRow - 3 * steps);
    Event->accept();
  }
  void resizeEvent(QResizeEvent*) override { Sync(); }
  void keyPressEvent(QKeyEvent* Event) override {
    const int page = std::max(1, FGrid->VisibleRowCount());
    const int top = FGrid->FTopRow;
    switch (Event->key()) {
    case Qt::Key_Up: FGrid->SetTopRow(top - 1); break;
    case Qt::Key_Down: FGrid->SetTopRow(top + 1); break;
    case Qt::Key_PageUp: FGrid->SetTopRow(top - page); break;
    case Qt::Key_PageDown: FGrid->SetTopRow(top + page); break;
    case Qt::Key_Home: FGrid->SetTopRow(FGrid->FFixedRows); break;
    case Qt::Key_End: FGrid->SetTopRow(FGrid->MaxTopRow()); break;
    // Returns before accept, so that the base class decides what happens to other keys.
    default: TControlWidget::keyPressEvent(Event); return;
    }
    Event->accept();
  }

private:
  TStringGrid* FGrid;
  QScrollBar* FBar;
  bool FSyncing = false;
};

TStringGrid::TStringGrid(TComponent* AOwner) : TControl(AOwner) {
  SetColor(clWindow);
  // Both vectors must match the counts from the start: 5 widths of 64 and 25 empty cells.
  FColWidths.assign(static_cast<std::size_t>(FColCount), FDefaultColWidth);
  FCells.resize(static_cast<std::size_t>(FColCount * FRowCount));
  SetBounds(0, 0, 320, 120);
}

namespace {
TFormValue WidthsValue(const TStringGrid& Grid) {
  std::vector<std::string> items;
  for (int c = 0; c < Grid.ColCount(); ++c) items.push_back(std::to_string(Grid.ColWidths(c)));
  return TFormValue::FromList(std::move(items));
}

void SetWidthsValue(TStringGrid& Grid, const TFormValue& Value) {
  if (Value.Kind != TFormValue::TKind::List)
    throw EConvertError(std::string("list expected, found ") + FormKindName(Value.Kind));
  // Counted against the present ColCount, so the columns must be set before their widths. A
  // shorter list leaves the remaining columns alone.
  if (static_cast<int>(Value.Items.size()) > Grid.ColCount())
    throw EConvertError(std::to_string(Value.Items.size()) + " widths for " +
                        std::to_string(Grid.ColCount()) + " columns");
  std::vector<int> widths;
  for (const std::string& item : Value.Items) {
    std::size_t used = 0;
    int w = -1;
    try {
      w = std::stoi(item, &used);
    } catch (const std::exception&) {
      used = 0;
    }
    // Rejects trailing text ("64px" uses 2 of 4 characters) as well as negatives. An empty item
    // passes the length test with used at 0, but w is still -1.
    if (used != item.size() || w < 0) throw EConvertError("'" + item + "' is not a column width");
    widths.push_back(w);
  }
  // Applied only after every item has parsed, so a bad item leaves all widths as they were.
  for (std::size_t c = 0; c < widths.size(); ++c) Grid.SetColWidths(static_cast<int>(c), widths[c]);
}
} // namespace

const TPublishedProperties* TStringGrid::Published() const {
  using T = TStringGrid;
  // Built on the first call and kept, so the returned pointer stays valid. Some setters depend on
  // others: SetFixedCols clamps to ColCount, and SetDefaultColWidth overwrites individual widths.
  static const TPublishedProperties table =
      TPublishedProperties("TStringGrid", TControl::Published())
          .Integer("ColCount", &T::ColCount, &T::SetColCount, 1, 100000)
          .Integer("RowCount", &T::RowCount, &T::SetRowCount, 1, 10000000)
          .Integer("FixedCols", &T::FixedCols, &T::SetFixedCols, 0, 100000)
          .Integer("FixedRows", &T::FixedRows, &T::SetFixedRows, 0, 10000000)
          .Integer("DefaultColWidth", &T::DefaultColWidth, &T::SetDefaultColWidth, 0, 100000)
          .Integer("DefaultRowHeight", &T::DefaultRowHeight, &T::SetDefaultRowHeight, 0, 100000)
          .Enum("ScrollBars", &T::ScrollBars, &T::SetScrollBars,
                {"ssNone", "ssHorizontal", "ssVertical", "ssBoth"})
          .Set("Options", &T::Options, &T::SetOptions,
               {"goFixedVertLine", "goFixedHorzLine", "goVertLine", "goHorzLine", "goRangeSelect",
                "goDrawFocusSelected", "goRowSizing", "goColSizing", "goRowMoving", "goColMoving",
                "goEditing", "goTabs", "goRowSelect", "goAlwaysShowEditor", "goThumbTracking"})
          .Value<T>("ColWidths", WidthsValue, SetWidthsValue);
  return &table;
}

void TStringGrid::Reshape(int Cols, int Rows) {
  std::vector<std::string> cells(static_cast<std::size_t>(Cols) * static_cast<std::size_t>(Rows));
  // The source index uses the old column count and the target the new one, so the members change
  // only afterwards. Going from 5 to 3 columns, cell (1, 2) moves from index 11 to 7.
  for (int r = 0; r < std::min(Rows, FRowCount); ++r)
    for (int c = 0; c < std::min(Cols, FColCount); ++c)
      cells[static_cast<std::size_t>(r * Cols + c)] =
          std::move(FCells[static_cast<std::size_t>(r * FColCount + c)]);
  FCells = std::move(cells);
  FColWidths.resize(static_cast<std::size_t>(Cols), FDefaultColWidth);
  FColCount = Cols;
  FRowCount = Rows;
  // At least one column and one row stay unfixed. This comes before the clamp of FTopRow, whose
  // lower bound is FFixedRows.
  if (FFixedCols >= FColCount) FFixedCols = FColCount - 1;
  if (FFixedRows >= FRowCount) FFixedRows = FRowCount - 1;
  FTopRow = std::clamp(FTopRow, FFixedRows, std::max(FFixedRows, MaxTopRow()));
  if (FWidget) UpdateWidget();
  Invalidate();
}

void TStringGrid::SetColCount(int Value) {
  // The grid never has fewer than one column, which keeps the range 0..FColCount - 1 valid for
  // SetFixedCols.
  Value = std::max(1, Value);
  if (Value != FColCount) Reshape(Value, FRowCount);
}

void TStringGrid::SetRowCount(int Value) {
  Value = std::max(1, Value);
  if (Value != FRowCount) Reshape(FColCount, Value);
}

void TStringGrid::SetFixedCols(int Value) {
  Value = std::clamp(Value, 0, FColCount - 1);
  if (Value == FFixedCols) return;
  FFixedCols = Value;
  Invalidate();
}

void TStringGrid::SetFixedRows(int Value) {
  Value = std::clamp(Value, 0, FRowCount - 1);
  if (Value == FFixedRows) return;
  FFixedRows = Value;
  FTopRow = std::max(FTopRow, FFixedRows);
  if (FWidget) UpdateWidget();
  Invalidate();
}

void TStringGrid::CheckCell(int ACol, int ARow) const {
  if (ACol < 0 || ACol >= FColCount || ARow < 0 || ARow >= FRowCount)
    throw ERangeError("Grid index out of range (" + std::to_string(ACol) + ", " +
                      std::to_string(ARow) + ")");
}

const std::string& TStringGrid::Cells(int ACol, int ARow) const {
  CheckCell(ACol, ARow);
  // The reference points into FCells and does not outlast a Reshape.
  return FCells[static_cast<std::size_t>(ARow * FColCount + ACol)];
}

void TStringGrid::SetCells(int ACol, int ARow, const std::string& Value) {
  CheckCell(ACol, ARow);
  std::string& cell = FCells[static_cast<std::size_t>(ARow * FColCount + ACol)];
  if (cell == Value) return;
  cell = Value;
  Invalidate();
}

void TStringGrid::SetDefaultColWidth(int Value) {
  if (Value == FDefaultColWidth) return;
  FDefaultColWidth = Value;
  // A new default replaces widths set one by one; setting the same default again returns above and
  // keeps them.
  std::fill(FColWidths.begin(), FColWidths.end(), Value);
  Invalidate();
}

void TStringGrid::SetDefaultRowHeight(int Value) {
  if (Value == FDefaultRowHeight) return;
  FDefaultRowHeight = Value;
  if (FWidget) UpdateWidget();
  Invalidate();
}

int TStringGrid::ColWidths(int ACol) const {
  CheckCell(ACol, 0);
  return FColWidths[static_cast<std::size_t>(ACol)];
}

void TStringGrid::SetColWidths(int ACol, int Value) {
  // Row 0 always exists, so this checks the column alone.
  CheckCell(ACol, 0);
  FColWidths[static_cast<std::size_t>(ACol)] = std::max(0, Value);
  Invalidate();
}

void TStringGrid::SetScrollBars(TScrollStyle Value) {
  if (Value == FScrollBars) return;
  FScrollBars = Value;
  if (FWidget) UpdateWidget();
  Invalidate();
}

int TStringGrid::VisibleRowCount() const noexcept {
  const int fixed = FFixedRows * (FDefaultRowHeight + 1);
  const int room = Height() - 2 * GridBorder - fixed;
  // Each row takes its height plus one pixel of grid line. At height 120 with one fixed row of 24,
  // room is 120 - 4 - 25 = 91, giving 3 whole rows. Any room at all counts as one row.
  return room <= 0 ? 0 : std::max(1, room / (FDefaultRowHeight + 1));
}

int TStringGrid::MaxTopRow() const noexcept {
  // Never below FFixedRows, as std::clamp in SetTopRow and Resized needs. With 5 rows and 3
  // visible it is 2, which shows rows 2 to 4.
  return std::max(FFixedRows, FRowCount - VisibleRowCount());
}

void TStringGrid::SetTopRow(int Value) {
  Value = std::clamp(Value, FFixedRows, MaxTopRow());
  // An unchanged row stops here, so scrolling past either end causes no repaint.
  if (Value == FTopRow) return;
  FTopRow = Value;
  if (FWidget) static_cast<TGridWidget*>(FWidget.data())->Sync();
  Invalidate();
}

QWidget* TStringGrid::CreateWidget(QWidget* ParentWidget) {
  return new TGridWidget(this, ParentWidget);
}

// Needs an existing widget, hence the FWidget tests in the setters. The cast holds because
// CreateWidget makes only TGridWidget.
void TStringGrid::UpdateWidget() { static_cast<TGridWidget*>(FWidget.data())->Sync(); }

// Only the row is clamped here; the widget's resizeEvent updates the bar.
void TStringGrid::Resized() { FTopRow = std::clamp(FTopRow, FFixedRows, MaxTopRow()); }

void TStringGrid::Paint(QPainter& Painter) {
  QRect r(0, 0, Width(), Height());
  Painter.fillRect(r, ToQColor(Color()));
  detail::Frame3D(Painter, r, clBtnShadow, clBtnHighlight);
  detail::Frame3D(Painter, r, cl3DDkShadow, clBtnFace);
  // Leaves the bar's strip out of the clip and of the column loop.
  if (FWidget && static_cast<TGridWidget*>(FWidget.data())->BarShown())
    r.setRight(r.right() - ScrollBarWidth);
  Painter.save();
  Painter.setClipRect(r);
  Painter.setFont(QtFont());
  const QColor text = ToQColor(Font().Color()), face = ToQColor(clBtnFace),
               window = ToQColor(Color()), fixedLine = ToQColor(clBlack);
  const int h = FDefaultRowHeight;
  int y = r.top();
  // Paints one row at y and moves y on, so the calls must come in the order the rows appear from
  // top to bottom.
  auto paintRow = [&](int row) {
    int x = r.left();
    for (int c = 0; c < FColCount && x <= r.right(); ++c) {
      const int w = FColWidths[static_cast<std::size_t>(c)];
      const bool fixed = c < FFixedCols || row < FFixedRows;
      QRect cell(x, y, w, h);
      if (fixed) {
        Painter.fillRect(cell, face);
        // Frame3D gets a copy, leaving cell unchanged for the text.
        QRect edge = cell;
        detail::Frame3D(Painter, edge, clBtnHighlight, clBtnShadow);
      } else {
        Painter.fillRect(cell, window);
      }
      Painter.setPen(text);
      Painter.save();
      // setClipRect replaces the clip rather than narrowing it, hence the intersection with r;
      // restore brings the grid's clip back for the lines.
      Painter.setClipRect(cell.intersected(r));
      Painter.drawText(
          cell.adjusted(2, 2, -2, -2), Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine,
          QString::fromStdString(FCells[static_cast<std::size_t>(row * FColCount + c)]));
      Painter.restore();
      const QColor line = fixed ? fixedLine : face;
      // The lines lie just outside the cell: for a 64 x 24 cell, at x + 64 and y + 24, the lower
      // one including the corner. The next cell starts at x + 65.
      Painter.fillRect(QRect(x + w, y, 1, h + 1), line);
      Painter.fillRect(QRect(x, y + h, w + 1, 1), line);
      x += w + 1;
    }
    y += h + 1;
  };
  for (int row = 0; row < FFixedRows; ++row) paintRow(row);
  // Runs until y leaves the area, so a last row that fits only in part is still drawn, though
  // VisibleRowCount leaves it out.
  for (int row = FTopRow; row < FRowCount && y <= r.bottom(); ++row) paintRow(row);
  Painter.restore();
}

} // namespace kes
