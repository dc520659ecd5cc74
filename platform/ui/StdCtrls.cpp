/*
 * Implements a label that paints its own text and a combo box that keeps its state itself and
 * mirrors it into a Qt widget. Label setters store a value, then resize or repaint as the change
 * requires. In the combo box FItems, FText and FItemIndex are the truth: setters change them and
 * push them to the widget, if one exists, through UpdateWidget or SyncWidgetText. User actions
 * come back through UserEdited and UserSelected, the paths here that fire OnChange. FSyncing is
 * set during a push so that the widget's own signals are not taken for the user's.
 */
#include <kestrel/platform/ui/StdCtrls.h>

#include "internal/Paint.h"
#include "internal/Widgets.h"
#include <kestrel/platform/rtl/Published.h>
#include <kestrel/platform/ui/Application.h>
#include <kestrel/platform/ui/Forms.h>

#include <QComboBox>
#include <QFontMetrics>
#include <QLineEdit>
#include <QPainter>

namespace kes {

// ------------------------------------------------------------ TLabel

TLabel::TLabel(TComponent* AOwner) : TControl(AOwner) {
  SetParentColor(true);
  SetBounds(0, 0, 65, 17);
}

const TPublishedProperties* TLabel::Published() const {
  using T = TLabel;
  // Built once, on the first call, and shared by every label; it extends the table inherited from
  // TControl.
  static const TPublishedProperties table =
      TPublishedProperties("TLabel", TControl::Published())
          .String("Caption", &T::Caption, &T::SetCaption)
          .Boolean("AutoSize", &T::AutoSize, &T::SetAutoSize)
          .Enum("Alignment", &T::Alignment, &T::SetAlignment,
                {"taLeftJustify", "taRightJustify", "taCenter"})
          .Boolean("Transparent", &T::Transparent, &T::SetTransparent)
          .Boolean("WordWrap", &T::WordWrap, &T::SetWordWrap);
  return &table;
}

void TLabel::SetAutoSize(bool Value) {
  if (Value == FAutoSize) return;
  FAutoSize = Value;
  // Turning AutoSize off leaves the present size alone, because AdjustSize returns at once then.
  AdjustSize();
}

void TLabel::SetAlignment(TAlignment Value) {
  if (Value == FAlignment) return;
  FAlignment = Value;
  Invalidate();
}

void TLabel::SetTransparent(bool Value) {
  if (Value == FTransparent) return;
  FTransparent = Value;
  Invalidate();
}

void TLabel::SetWordWrap(bool Value) {
  if (Value == FWordWrap) return;
  FWordWrap = Value;
  AdjustSize();
  Invalidate();
}

// Measures the caption in the current font and sets the bounds from it. Wrapped text keeps its
// width and takes the height of its lines; unwrapped text takes its own width and one line of
// height. An empty wrapped caption still gets one line, so the label does not collapse to nothing.
void TLabel::AdjustSize() {
  if (!FAutoSize) return;
  Application(); // text metrics come from the font database
  const QFontMetrics metrics(QtFont());
  const QString text = QString::fromStdString(Caption());
  int w = 0, h = 0;
  if (FWordWrap) {
    w = Width();
    h = text.isEmpty()
        ? metrics.height()
        : metrics.boundingRect(QRect(0, 0, std::max(1, w), 100000), Qt::TextWordWrap, text)
              .height();
  } else {
    w = metrics.horizontalAdvance(text);
    h = metrics.height();
  }
  // Keeps the right edge of a right-justified label in place. With Left 100, Width 60 and a new
  // text width of 40, left becomes 120 and the edge stays at 160. Wrapped labels keep their width,
  // so they need no shift.
  const int left = FAlignment == taRightJustify && !FWordWrap ? Left() + Width() - w : Left();
  SetBounds(left, Top(), w, h);
}

void TLabel::HintWhenCut(int VisibleRight) {
  // A label that ends exactly at VisibleRight is not cut: Left 10 and Width 100 are cut at 105 but
  // not at 110.
  const bool cut = Left() + Width() > VisibleRight;
  // The bar would split the text into a tooltip and a status part.
  SetHint(cut ? Caption() + "|" + Caption() : std::string());
  SetShowHint(cut);
}

void TLabel::Paint(QPainter& Painter) {
  const QRect r(0, 0, Width(), Height());
  if (!FTransparent) Painter.fillRect(r, ToQColor(Color()));
  Painter.setFont(QtFont());
  Painter.setPen(ToQColor(Enabled() ? Font().Color() : clGrayText));
  const int flags = detail::TextFlags(FAlignment) | Qt::AlignTop |
      (FWordWrap ? Qt::TextWordWrap : Qt::TextSingleLine);
  Painter.drawText(r, flags, QString::fromStdString(Caption()));
}

// ------------------------------------------------------------ TComboBox

TComboBox::TComboBox(TComponent* AOwner) : TControl(AOwner) {
  SetColor(clWindow);
  SetBounds(0, 0, 145, 21);
}

TComboBox::~TComboBox() {
  // Qt must not report to the half-destroyed combo box.
  delete FWidget.data();
}

const TPublishedProperties* TComboBox::Published() const {
  using T = TComboBox;
  static const TPublishedProperties table =
      TPublishedProperties("TComboBox", TControl::Published())
          .Enum("Style", &T::Style, &T::SetStyle, {"csDropDown", "csSimple", "csDropDownList"})
          .Integer("ItemHeight", &T::ItemHeight, &T::SetItemHeight)
          .Integer("DropDownCount", &T::DropDownCount, &T::SetDropDownCount)
          .Strings<T>(
              "Items.Strings", [](const T& c) -> const TStringList& { return c.Items(); },
              [](T& c, const TStringList& v) { c.SetItems(v); })
          .String("Text", &T::Text, &T::SetText)
          .Integer("ItemIndex", &T::ItemIndex, &T::SetItemIndex)
          .Event("OnChange", &T::OnChangeName, &T::SetOnChangeName);
  return &table;
}

void TComboBox::SetItems(const TStringList& Value) {
  if (Value == FItems) return;
  FItems.Assign(Value);
  ItemsChanged();
}

// Looks up the present text in the changed list and keeps the text even when no item matches. With
// text "b", going from {a, b} to {b, c} moves the index from 1 to 0; of equal items the first one
// wins.
void TComboBox::ItemsChanged() {
  // The index goes with the text, never with a position: a new list whose
  // first item differs must not leave the old text behind index 0.
  FItemIndex = -1;
  for (int i = 0; i < FItems.Count(); ++i)
    if (FItems[i] == FText) {
      FItemIndex = i;
      break;
    }
  if (FWidget) UpdateWidget();
}

void TComboBox::SetText(const std::string& Value) {
  int index = -1;
  for (int i = 0; i < FItems.Count(); ++i)
    if (FItems[i] == Value) {
      index = i;
      break;
    }
  // Both parts must match before the call is skipped: after an in-place change of the items the
  // same text may belong to another index.
  if (Value == FText && index == FItemIndex) return;
  FText = Value;
  FItemIndex = index;
  SyncWidgetText();
}

void TComboBox::SetItemIndex(int Value) {
  if (Value < -1 || Value >= FItems.Count())
    throw EListError("List index out of bounds (" + std::to_string(Value) + ")");
  if (Value == FItemIndex) return;
  FItemIndex = Value;
  FText = Value < 0 ? std::string() : FItems[Value];
  SyncWidgetText();
}

void TComboBox::SetStyle(TComboBoxStyle Value) {
  if (Value == FStyle) return;
  FStyle = Value;
  if (FWidget) UpdateWidget();
}

void TComboBox::SetDropDownCount(int Value) {
  FDropDownCount = Value;
  if (FWidget) static_cast<QComboBox*>(FWidget.data())->setMaxVisibleItems(std::max(1, Value));
}

void TComboBox::SetOnChangeName(const std::string& Name) {
  OnChange = BindNotifyHandler(*this, Name, "OnChange");
  FOnChangeName = Name;
}

// The widget already shows what was typed, so nothing is written back; setting the edit text again
// would move the cursor while the user types.
void TComboBox::UserEdited(const std::string& Value) {
  FText = Value;
  FItemIndex = FItems.IndexOf(Value);
  // IndexOf may accept an item that differs from the typed text, so a match that is not exactly
  // equal is dropped.
  if (FItemIndex >= 0 && FItems[FItemIndex] != Value) FItemIndex = -1;
  Change();
}

// Unlike SetItemIndex this has no shortcut for an unchanged index, so picking the current item
// again also runs OnChange.
void TComboBox::UserSelected(int Index) {
  if (Index < 0 || Index >= FItems.Count()) return;
  FItemIndex = Index;
  FText = FItems[Index];
  SyncWidgetText();
  Change();
}

void TComboBox::Change() {
  if (OnChange) OnChange(this);
}

QWidget* TComboBox::CreateWidget(QWidget* ParentWidget) {
  auto* box = new QComboBox(ParentWidget);
  // Keeps Qt from adding typed text to its own list, which would put its indexes out of step with
  // FItems.
  box->setInsertPolicy(QComboBox::NoInsert);
  QObject::connect(box, &QComboBox::activated, box, [this](int index) {
    if (!FSyncing) UserSelected(index);
  });
  return box;
}

// Rebuilds the widget from the stored state: edit mode, items, font and colours. Clearing and
// refilling disturb the widget's index and edit text, so SyncWidgetText restores both at the end.
void TComboBox::UpdateWidget() {
  auto* box = static_cast<QComboBox*>(FWidget.data());
  FSyncing = true;
  box->setEditable(FStyle != csDropDownList);
  box->clear();
  for (const std::string& s : FItems) box->addItem(QString::fromStdString(s));
  box->setMaxVisibleItems(std::max(1, FDropDownCount));
  box->setFont(QtFont());
  QPalette palette = box->palette();
  palette.setColor(QPalette::Base, ToQColor(Color()));
  palette.setColor(QPalette::Text, ToQColor(Font().Color()));
  box->setPalette(palette);
  QLineEdit* edit = box->lineEdit();
  // Qt makes a new line edit when the box becomes editable again, and a drop-down list has none.
  // Connecting just when the edit differs from FEdit prevents two connections, which would report
  // one keystroke twice.
  if (edit && edit != FEdit) {
    FEdit = edit;
    QObject::connect(edit, &QLineEdit::textEdited, box, [this](const QString& text) {
      if (!FSyncing) UserEdited(text.toStdString());
    });
    WatchChild(edit);
  }
  // Released before SyncWidgetText, which sets and clears the flag on its own.
  FSyncing = false;
  SyncWidgetText();
}

void TComboBox::SyncWidgetText() {
  if (!FWidget) return;
  auto* box = static_cast<QComboBox*>(FWidget.data());
  FSyncing = true;
  // The index goes first because Qt writes the item's text into the edit with it; text that
  // matches no item must be set afterwards or it would be lost.
  box->setCurrentIndex(FItemIndex);
  if (box->isEditable()) box->setEditText(QString::fromStdString(FText));
  FSyncing = false;
}

} // namespace kes
