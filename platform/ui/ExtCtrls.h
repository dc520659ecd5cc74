#pragma once
// Panels, bevels and images.

#include <kestrel/platform/rtl/Export.h>
#include <kestrel/platform/ui/Controls.h>

#include <string>
#include <vector>

namespace KES_API kes {

enum TBevelCut : std::uint8_t { bvNone, bvLowered, bvRaised, bvSpace };

// A raised or lowered area with an optional caption, and the parent of the
// controls placed on it. Aligned children share the area inside the bevels.
class TPanel : public TControl {
public:
  explicit TPanel(TComponent* AOwner);

  const TPublishedProperties* Published() const override;
  bool IsWindowed() const noexcept override { return true; }

  TAlignment Alignment() const noexcept { return FAlignment; }
  void SetAlignment(TAlignment Value);
  TBevelCut BevelInner() const noexcept { return FBevelInner; }
  void SetBevelInner(TBevelCut Value);
  TBevelCut BevelOuter() const noexcept { return FBevelOuter; }
  void SetBevelOuter(TBevelCut Value);
  int BevelWidth() const noexcept { return FBevelWidth; }
  void SetBevelWidth(int Value);
  int BorderWidth() const noexcept { return FBorderWidth; }
  void SetBorderWidth(int Value);

  void Paint(QPainter& Painter) override;

protected:
  TRect AlignRect() const noexcept override;

private:
  TAlignment FAlignment = taCenter;
  TBevelCut FBevelInner = bvNone;
  TBevelCut FBevelOuter = bvRaised;
  int FBevelWidth = 1;
  int FBorderWidth = 0;
};

enum TBevelShape : std::uint8_t {
  bsBox,
  bsFrame,
  bsTopLine,
  bsBottomLine,
  bsLeftLine,
  bsRightLine,
  bsSpacer
};
enum TBevelStyle : std::uint8_t { bsLowered, bsRaised };

// A sunken or raised box, frame or line.
class TBevel : public TControl {
public:
  explicit TBevel(TComponent* AOwner);

  const TPublishedProperties* Published() const override;

  TBevelShape Shape() const noexcept { return FShape; }
  void SetShape(TBevelShape Value);
  TBevelStyle Style() const noexcept { return FStyle; }
  void SetStyle(TBevelStyle Value);

  void Paint(QPainter& Painter) override;

private:
  TBevelShape FShape = bsBox;
  TBevelStyle FStyle = bsLowered;
};

// The picture of an image or button: a bitmap, with change notification.
class TPicture {
public:
  TPicture();
  TPicture(const TPicture&) = delete;
  TPicture& operator=(const TPicture&) = delete;

  TBitmap& Bitmap() noexcept { return FBitmap; }
  const TBitmap& Bitmap() const noexcept { return FBitmap; }
  int Width() const noexcept { return FBitmap.Width(); }
  int Height() const noexcept { return FBitmap.Height(); }
  bool Empty() const noexcept { return FBitmap.Empty(); }
  void Assign(const QImage& Image) { FBitmap.Assign(Image); }
  // A picture file or resource; EReadError naming it when it cannot be read.
  void LoadFromFile(const std::string& FileName) { FBitmap.LoadFromFile(FileName); }

  // Called after the picture or its pixels changed.
  std::function<void()> OnChange;

private:
  TBitmap FBitmap;
};

// A picture on its parent. Drawing goes to the picture's bitmap through
// Canvas(); the image repaints when its pixels change. With Stretch the
// picture is scaled to the control; with AutoSize the control takes the
// picture's size.
class TImage : public TControl {
public:
  explicit TImage(TComponent* AOwner);

  const TPublishedProperties* Published() const override;

  TPicture& Picture() noexcept { return FPicture; }
  // The canvas of the picture's bitmap. An empty picture first becomes a
  // white bitmap of the control's size.
  TCanvas& Canvas();

  bool Stretch() const noexcept { return FStretch; }
  void SetStretch(bool Value);
  bool Center() const noexcept { return FCenter; }
  void SetCenter(bool Value);
  bool AutoSize() const noexcept { return FAutoSize; }
  void SetAutoSize(bool Value);

  // The picture file the form named ("Picture.File"), resolved against the
  // form file's folder; empty when the picture came from elsewhere.
  const std::string& PictureFile() const noexcept { return FPictureFile; }
  void SetPictureFile(const std::string& Name);
  // The picture as PNG bytes ("Picture.Data"); PNG or BMP bytes when set.
  std::vector<unsigned char> PictureData() const;
  void SetPictureData(const std::vector<unsigned char>& Bytes);

  void Paint(QPainter& Painter) override;

protected:
  void AdjustSize() override;

private:
  void PictureChanged();

  TPicture FPicture;
  bool FStretch = false;
  bool FCenter = false;
  bool FAutoSize = false;
  std::string FPictureFile;
};

} // namespace kes
