#pragma once
// Push buttons with a glyph (TBitBtn) and flat tool buttons (TSpeedButton).

#include <kestrel/platform/rtl/Dialogs.h>
#include <kestrel/platform/rtl/Export.h>
#include <kestrel/platform/ui/Controls.h>

#include <string>
#include <vector>

class QIcon;

namespace KES_API kes {

class TPublishedProperties;

// A glyph: a small picture whose bottom-left pixel's colour is transparent.
// With NumGlyphs 2 the picture holds the normal and the disabled state side
// by side.
class TGlyph {
public:
  TBitmap& Bitmap() noexcept { return FBitmap; }
  const TBitmap& Bitmap() const noexcept { return FBitmap; }
  int NumGlyphs() const noexcept { return FNumGlyphs; }
  void SetNumGlyphs(int Value) { FNumGlyphs = Value < 1 ? 1 : Value; }
  // The icon Qt shows: normal and disabled states, transparent background.
  QIcon Icon() const;

private:
  TBitmap FBitmap;
  int FNumGlyphs = 1;
};

// What the two kinds of button share: the glyph, its file or bytes in form
// files, and the layout values kept for them.
class TGlyphButton : public TControl {
public:
  using TControl::TControl;

  TGlyph& Glyph() noexcept { return FGlyph; }
  // Glyph.File / Glyph.Data of form files (see TImage's Picture).
  const std::string& GlyphFile() const noexcept { return FGlyphFile; }
  void SetGlyphFile(const std::string& Name);
  std::vector<unsigned char> GlyphData() const;
  void SetGlyphData(const std::vector<unsigned char>& Bytes);
  int NumGlyphs() const noexcept { return FGlyph.NumGlyphs(); }
  void SetNumGlyphs(int Value);
  // Glyph placement, kept for form files; Qt lays the button out itself.
  int Margin() const noexcept { return FMargin; }
  void SetMargin(int Value) { FMargin = Value; }
  int Spacing() const noexcept { return FSpacing; }
  void SetSpacing(int Value) { FSpacing = Value; }

protected:
  // Margin, Spacing, NumGlyphs, Glyph.File and Glyph.Data, appended to Table.
  static TPublishedProperties& AddGlyphProperties(TPublishedProperties& Table);
  void CaptionChanged() override;

  TGlyph FGlyph;
  std::string FGlyphFile;

private:
  int FMargin = -1;
  int FSpacing = 4;
};

enum TBitBtnKind : std::uint8_t {
  bkCustom,
  bkOK,
  bkCancel,
  bkHelp,
  bkYes,
  bkNo,
  bkClose,
  bkAbort,
  bkRetry,
  bkIgnore,
  bkAll
};

// A push button. A Kind other than bkCustom gives the caption ("OK",
// "Cancel", …), a glyph and the modal result. Clicking sets the form's
// ModalResult to the button's (which ends a modal showing), then runs
// OnClick.
class TBitBtn : public TGlyphButton {
public:
  explicit TBitBtn(TComponent* AOwner);
  ~TBitBtn() override;

  const TPublishedProperties* Published() const override;
  bool IsWindowed() const noexcept override { return true; }

  TBitBtnKind Kind() const noexcept { return FKind; }
  void SetKind(TBitBtnKind Value);
  TModalResult ModalResult() const noexcept { return FModalResult; }
  void SetModalResult(TModalResult Value) { FModalResult = Value; }
  // The button Enter presses.
  bool Default() const noexcept { return FDefault; }
  void SetDefault(bool Value);
  bool Cancel() const noexcept { return FCancel; }
  void SetCancel(bool Value) { FCancel = Value; }
  void Click() override;

protected:
  QWidget* CreateWidget(QWidget* ParentWidget) override;
  void UpdateWidget() override;

private:
  TBitBtnKind FKind = bkCustom;
  TModalResult FModalResult = mrNone;
  bool FDefault = false;
  bool FCancel = false;
};

// A tool button showing a glyph or its caption; Flat ones show no frame
// until the pointer is over them.
class TSpeedButton : public TGlyphButton {
public:
  explicit TSpeedButton(TComponent* AOwner);
  ~TSpeedButton() override;

  const TPublishedProperties* Published() const override;

  bool Flat() const noexcept { return FFlat; }
  void SetFlat(bool Value);

protected:
  QWidget* CreateWidget(QWidget* ParentWidget) override;
  void UpdateWidget() override;

private:
  bool FFlat = false;
};

} // namespace kes
