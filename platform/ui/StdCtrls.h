#pragma once
// Labels and combo boxes.

#include <kestrel/platform/rtl/Classes.h>
#include <kestrel/platform/rtl/Export.h>
#include <kestrel/platform/ui/Controls.h>

#include <string>

namespace KES_API kes {

// Text on its parent. With AutoSize the label takes the size of its text
// (with WordWrap it keeps its width and takes the height of the wrapped
// lines; right-justified labels keep their right edge). Transparent labels
// paint no background, so labels may lie over each other.
class TLabel : public TControl {
public:
  explicit TLabel(TComponent* AOwner);

  const TPublishedProperties* Published() const override;

  bool AutoSize() const noexcept { return FAutoSize; }
  void SetAutoSize(bool Value);
  TAlignment Alignment() const noexcept { return FAlignment; }
  void SetAlignment(TAlignment Value);
  bool Transparent() const noexcept { return FTransparent; }
  void SetTransparent(bool Value);
  bool WordWrap() const noexcept { return FWordWrap; }
  void SetWordWrap(bool Value);

  void Paint(QPainter& Painter) override;

  // A label whose text runs past VisibleRight (its parent's client
  // coordinates: the edge of the window, or a control that covers it) gets
  // its whole text as its tooltip; one that shows whole gets none. Call it
  // after each change of the caption.
  void HintWhenCut(int VisibleRight);

protected:
  void AdjustSize() override;

private:
  bool FAutoSize = true;
  TAlignment FAlignment = taLeftJustify;
  bool FTransparent = false;
  bool FWordWrap = false;
};

enum TComboBoxStyle : std::uint8_t { csDropDown, csSimple, csDropDownList };

// A combo box over a Qt combo box. Text is the edit text; ItemIndex the
// index of the chosen item, or -1. OnChange runs when the user edits the
// text or picks an item, never for changes made in code (SetText,
// SetItemIndex, Items()).
class TComboBox : public TControl {
public:
  explicit TComboBox(TComponent* AOwner);
  ~TComboBox() override;

  const TPublishedProperties* Published() const override;
  bool IsWindowed() const noexcept override { return true; }

  // The items; after changing them in place call ItemsChanged() so a shown
  // combo box follows (the form loader does).
  TStringList& Items() noexcept { return FItems; }
  const TStringList& Items() const noexcept { return FItems; }
  void SetItems(const TStringList& Value);
  void ItemsChanged();

  const std::string& Text() const noexcept { return FText; }
  // Also selects the item with exactly this text, or none.
  void SetText(const std::string& Value);
  int ItemIndex() const noexcept { return FItemIndex; }
  // -1 clears the choice and the text; an index outside the items raises
  // EListError.
  void SetItemIndex(int Value);

  TComboBoxStyle Style() const noexcept { return FStyle; }
  void SetStyle(TComboBoxStyle Value);
  int ItemHeight() const noexcept { return FItemHeight; }
  void SetItemHeight(int Value) { FItemHeight = Value; }
  int DropDownCount() const noexcept { return FDropDownCount; }
  void SetDropDownCount(int Value);

  TNotifyEvent OnChange;
  const std::string& OnChangeName() const noexcept { return FOnChangeName; }
  void SetOnChangeName(const std::string& Name);

  // What the widget reports: the user typed Value, or picked item Index.
  // Tests call them to play the user.
  void UserEdited(const std::string& Value);
  void UserSelected(int Index);

protected:
  QWidget* CreateWidget(QWidget* ParentWidget) override;
  void UpdateWidget() override;

private:
  void SyncWidgetText();
  void Change();

  TStringList FItems;
  std::string FText;
  int FItemIndex = -1;
  TComboBoxStyle FStyle = csDropDown;
  int FItemHeight = 16;
  int FDropDownCount = 8;
  bool FSyncing = false;
  QPointer<QObject> FEdit; // the line edit whose edits are connected
  std::string FOnChangeName;
};

} // namespace kes
