#include <kestrel/platform/ui/Graphics.h>

#include <algorithm>
#include <deque>
#include <map>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <kestrel/platform/rtl/SysUtils.h>

namespace kes {
namespace {

// The bitmap as rows of characters, one per pixel, by colour; '?' for a
// colour the legend does not name.
std::vector<std::string> Picture(TBitmap& B, const std::map<TColor, char>& Legend) {
  std::vector<std::string> Rows;
  for (int Y = 0; Y < B.Height(); ++Y) {
    std::string Line;
    for (int X = 0; X < B.Width(); ++X) {
      auto It = Legend.find(B.Canvas().Pixels(X, Y));
      Line += It == Legend.end() ? '?' : It->second;
    }
    Rows.push_back(Line);
  }
  return Rows;
}

const std::map<TColor, char> PenBrush = {{clWhite, '.'}, {clBlack, '#'}, {clRed, 'o'}};

// A white bitmap whose canvas has a black pen and a red brush.
void Prepare(TBitmap& B, int W, int H) {
  B.SetSize(W, H);
  B.Canvas().Pen().SetColor(clBlack);
  B.Canvas().Brush().SetColor(clRed);
}

// Rectangles and ellipses cover [left, right) x [top, bottom): pen outline,
// brush inside, the last column and row untouched.
TEST(CanvasTest, RectangleAndEllipseCoverHalfOpenBox) {
  enum Shape { Rect, Ell };
  struct Case {
    const char* Name;
    Shape Kind;
    int W, H; // bitmap
    TRect Box;
    int PenWidth;
    TBrushStyle Brush;
    std::vector<std::string> Expected;
  };
  const Case Cases[] = {
      {"Rectangle",
       Rect,
       7,
       5,
       {1, 1, 6, 4},
       1,
       bsSolid,
       {".......", ".#####.", ".#ooo#.", ".#####.", "......."}},
      {"RectangleCornersSwapped",
       Rect,
       7,
       5,
       {6, 4, 1, 1},
       1,
       bsSolid,
       {".......", ".#####.", ".#ooo#.", ".#####.", "......."}},
      {"RectangleClearBrush",
       Rect,
       6,
       5,
       {1, 1, 5, 4},
       1,
       bsClear,
       {"......", ".####.", ".#..#.", ".####.", "......"}},
      {"RectanglePenDrawsInward",
       Rect,
       8,
       7,
       {1, 1, 7, 6},
       2,
       bsSolid,
       {"........", ".######.", ".######.", ".##oo##.", ".######.", ".######.", "........"}},
      {"RectangleClippedAtEdge", Rect, 4, 3, {-2, -2, 3, 2}, 1, bsSolid, {"oo#.", "###.", "...."}},
      {"RectangleEmpty", Rect, 4, 3, {1, 1, 1, 3}, 1, bsSolid, {"....", "....", "...."}},
      {"EllipseDot4",
       Ell,
       6,
       6,
       {1, 1, 5, 5},
       1,
       bsSolid,
       {"......", "..##..", ".#oo#.", ".#oo#.", "..##..", "......"}},
      {"EllipseCircle5",
       Ell,
       7,
       7,
       {1, 1, 6, 6},
       1,
       bsSolid,
       {".......", "..###..", ".#ooo#.", ".#ooo#.", ".#ooo#.", "..###..", "......."}},
      {"EllipseWide8x4",
       Ell,
       10,
       6,
       {1, 1, 9, 5},
       1,
       bsSolid,
       {"..........", "..######..", ".#oooooo#.", ".#oooooo#.", "..######..", ".........."}},
      {"EllipseClearBrush",
       Ell,
       7,
       7,
       {1, 1, 6, 6},
       1,
       bsClear,
       {".......", "..###..", ".#...#.", ".#...#.", ".#...#.", "..###..", "......."}},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    TBitmap B;
    Prepare(B, C.W, C.H);
    B.Canvas().Pen().SetWidth(C.PenWidth);
    B.Canvas().Brush().SetStyle(C.Brush);
    if (C.Kind == Rect)
      B.Canvas().Rectangle(C.Box);
    else
      B.Canvas().Ellipse(C.Box);
    EXPECT_EQ(Picture(B, PenBrush), C.Expected);
  }
}

// A larger ellipse stays inside its box, touches all four sides and is
// mirror-symmetric both ways.
TEST(CanvasTest, EllipseTouchesEachSideOfItsBoxSymmetrically) {
  TBitmap B;
  Prepare(B, 40, 30);
  B.Canvas().Ellipse(3, 2, 36, 27); // 33 x 25, odd and even mixed on purpose
  const auto P = Picture(B, PenBrush);
  for (int Y = 0; Y < 30; ++Y)
    for (int X = 0; X < 40; ++X) {
      const bool InBox = X >= 3 && X < 36 && Y >= 2 && Y < 27;
      if (!InBox) {
        ASSERT_EQ(P[Y][X], '.') << X << "," << Y;
        continue;
      }
      ASSERT_EQ(P[Y][X], P[Y][3 + 35 - X]) << X << "," << Y;
      ASSERT_EQ(P[Y][X], P[2 + 26 - Y][X]) << X << "," << Y;
    }
  EXPECT_EQ(P[2][19], '#'); // top
  EXPECT_EQ(P[26][19], '#'); // bottom
  EXPECT_EQ(P[14][3], '#'); // left
  EXPECT_EQ(P[14][35], '#'); // right
  EXPECT_EQ(P[14][19], 'o');
}

// LineTo draws from the pen position up to, not including, its end point and
// leaves the pen there.
TEST(CanvasTest, LineToLeavesOutItsEndPointAndMovesThePen) {
  struct Case {
    const char* Name;
    TPoint From, To;
    std::vector<TPoint> Drawn;
  };
  const Case Cases[] = {
      {"Right", {1, 1}, {5, 1}, {{1, 1}, {2, 1}, {3, 1}, {4, 1}}},
      {"Left", {5, 2}, {2, 2}, {{5, 2}, {4, 2}, {3, 2}}},
      {"Down", {0, 0}, {0, 3}, {{0, 0}, {0, 1}, {0, 2}}},
      {"Diagonal", {0, 0}, {4, 4}, {{0, 0}, {1, 1}, {2, 2}, {3, 3}}},
      {"AntiDiagonal", {5, 0}, {2, 3}, {{5, 0}, {4, 1}, {3, 2}}},
      {"ToItself", {3, 3}, {3, 3}, {}},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    TBitmap B;
    Prepare(B, 7, 6);
    B.Canvas().MoveTo(C.From.X, C.From.Y);
    B.Canvas().LineTo(C.To.X, C.To.Y);
    EXPECT_EQ(B.Canvas().PenPos(), C.To);
    std::vector<TPoint> Drawn;
    for (int Y = 0; Y < 6; ++Y)
      for (int X = 0; X < 7; ++X)
        if (B.Canvas().Pixels(X, Y) == clBlack) Drawn.push_back({X, Y});
    auto ByRow = C.Drawn;
    std::sort(ByRow.begin(), ByRow.end(),
              [](TPoint A, TPoint Z) { return A.Y != Z.Y ? A.Y < Z.Y : A.X < Z.X; });
    EXPECT_EQ(Drawn, ByRow);
  }
}

// A steep line has one pixel per row, from the start row to the row before
// the end; a line crossing the bitmap is clipped.
TEST(CanvasTest, LineToSteepAndClipped) {
  TBitmap B;
  Prepare(B, 8, 8);
  B.Canvas().MoveTo(1, 0);
  B.Canvas().LineTo(4, 7);
  for (int Y = 0; Y < 8; ++Y) {
    int Count = 0;
    for (int X = 0; X < 8; ++X) Count += B.Canvas().Pixels(X, Y) == clBlack;
    EXPECT_EQ(Count, Y < 7 ? 1 : 0) << "row " << Y;
  }
  EXPECT_EQ(B.Canvas().Pixels(1, 0), clBlack);

  TBitmap C;
  Prepare(C, 5, 3);
  C.Canvas().MoveTo(-10, 1);
  C.Canvas().LineTo(20, 1);
  EXPECT_EQ(Picture(C, PenBrush), (std::vector<std::string>{".....", "#####", "....."}));
}

// Dotted one-pixel pens alternate runs of three; a clear pen draws nothing
// but still moves.
TEST(CanvasTest, PenStylesOnLines) {
  TBitmap B;
  Prepare(B, 10, 2);
  B.Canvas().Pen().SetStyle(psDot);
  B.Canvas().MoveTo(0, 0);
  B.Canvas().LineTo(10, 0);
  B.Canvas().Pen().SetStyle(psClear);
  B.Canvas().MoveTo(0, 1);
  B.Canvas().LineTo(10, 1);
  EXPECT_EQ(B.Canvas().PenPos(), Point(10, 1));
  EXPECT_EQ(Picture(B, PenBrush), (std::vector<std::string>{"###...###.", ".........."}));
}

// A closed chain of LineTo calls draws every vertex exactly once: with an
// exclusive-or pen a doubly drawn pixel would come back white.
TEST(CanvasTest, ClosedLineChainDrawsEachVertexOnce) {
  TBitmap B;
  Prepare(B, 6, 5);
  B.Canvas().Pen().SetMode(pmXor);
  B.Canvas().Pen().SetColor(clWhite); // white xor white = black
  B.Canvas().MoveTo(1, 1);
  B.Canvas().LineTo(4, 1);
  B.Canvas().LineTo(4, 3);
  B.Canvas().LineTo(1, 3);
  B.Canvas().LineTo(1, 1);
  EXPECT_EQ(Picture(B, PenBrush),
            (std::vector<std::string>{"......", ".####.", ".#..#.", ".####.", "......"}));
}

// FloodFill in border mode stops at the border colour: a closed outline is
// filled inside only, a gap lets the fill out, and a start on the border or
// outside the bitmap fills nothing.
TEST(CanvasTest, FloodFillBorderMode) {
  struct Case {
    const char* Name;
    bool Gap;
    TPoint Start;
    std::vector<std::string> Expected;
  };
  const std::vector<std::string> Untouched = {"........", ".######.", ".#....#.",
                                              ".#....#.", ".######.", "........"};
  const Case Cases[] = {
      {"ClosedOutlineFillsInside",
       false,
       {3, 2},
       {"........", ".######.", ".#oooo#.", ".#oooo#.", ".######.", "........"}},
      {"LeakyOutlineFillsOutsideToo",
       true,
       {3, 2},
       {"oooooooo", "o######o", "oooooo#o", "o#oooo#o", "o######o", "oooooooo"}},
      {"StartOnBorder", false, {1, 1}, Untouched},
      {"StartLeftOfBitmap", false, {-1, 2}, Untouched},
      {"StartAtWidth", false, {8, 2}, Untouched},
      {"StartAboveBitmap", false, {3, -1}, Untouched},
      {"StartAtHeight", false, {3, 6}, Untouched},
  };
  for (const Case& C : Cases) {
    SCOPED_TRACE(C.Name);
    TBitmap B;
    Prepare(B, 8, 6);
    B.Canvas().Brush().SetStyle(bsClear);
    B.Canvas().Rectangle(1, 1, 7, 5);
    B.Canvas().Brush().SetStyle(bsSolid);
    if (C.Gap) B.Canvas().SetPixel(1, 2, clWhite);
    B.Canvas().FloodFill(C.Start.X, C.Start.Y, clBlack, fsBorder);
    EXPECT_EQ(Picture(B, PenBrush), C.Expected);
  }
}

// The plot's dots: an ellipse filled from its centre, bounded only by the
// background, takes the brush colour outline included.
TEST(CanvasTest, FloodFillBoundedByBackgroundRecoloursOutline) {
  TBitmap B;
  Prepare(B, 6, 6);
  B.Canvas().Ellipse(1, 1, 5, 5);
  B.Canvas().FloodFill(3, 3, clWhite, fsBorder);
  EXPECT_EQ(Picture(B, PenBrush),
            (std::vector<std::string>{"......", "..oo..", ".oooo.", ".oooo.", "..oo..", "......"}));
}

// Surface mode fills the 4-connected pixels of the given colour; diagonal
// contact does not connect, and a start off that colour fills nothing.
TEST(CanvasTest, FloodFillSurfaceMode) {
  const std::map<TColor, char> Legend = {{clWhite, '.'}, {clYellow, 'y'}, {clRed, 'o'}};
  const std::vector<std::string> Before = {"yyy.y", "y..y.", "yy...", "....y"};
  auto Make = [&](TBitmap& B) {
    Prepare(B, 5, 4);
    for (int Y = 0; Y < 4; ++Y)
      for (int X = 0; X < 5; ++X)
        if (Before[Y][X] == 'y') B.Canvas().SetPixel(X, Y, clYellow);
  };
  TBitmap B;
  Make(B);
  B.Canvas().FloodFill(0, 0, clYellow, fsSurface);
  EXPECT_EQ(Picture(B, Legend), (std::vector<std::string>{"ooo.y", "o..y.", "oo...", "....y"}));

  TBitmap C;
  Make(C);
  C.Canvas().FloodFill(1, 1, clYellow, fsSurface); // white start
  EXPECT_EQ(Picture(C, Legend), Before);
  C.Canvas().FloodFill(5, 0, clWhite, fsSurface); // beyond the right edge
  EXPECT_EQ(Picture(C, Legend), Before);
}

// Plain breadth-first reference fill for the scanline version.
std::vector<std::string> ReferenceBorderFill(std::vector<std::string> P, int X, int Y) {
  const int H = static_cast<int>(P.size()), W = static_cast<int>(P[0].size());
  std::deque<TPoint> Queue{{X, Y}};
  std::vector<std::vector<bool>> Seen(H, std::vector<bool>(W, false));
  while (!Queue.empty()) {
    const TPoint Q = Queue.front();
    Queue.pop_front();
    if (Q.X < 0 || Q.Y < 0 || Q.X >= W || Q.Y >= H || Seen[Q.Y][Q.X] || P[Q.Y][Q.X] == '#')
      continue;
    Seen[Q.Y][Q.X] = true;
    P[Q.Y][Q.X] = 'o';
    Queue.insert(Queue.end(), {{Q.X + 1, Q.Y}, {Q.X - 1, Q.Y}, {Q.X, Q.Y + 1}, {Q.X, Q.Y - 1}});
  }
  return P;
}

// The scanline fill agrees with a plain reference on random mazes, whose
// irregular regions exercise every way a span can open and close.
TEST(CanvasTest, FloodFillMatchesReferenceOnRandomBitmaps) {
  for (unsigned Seed = 1; Seed <= 20; ++Seed) {
    SCOPED_TRACE(Seed);
    std::mt19937 Gen(Seed);
    const int W = 37, H = 23;
    TBitmap B;
    Prepare(B, W, H);
    std::bernoulli_distribution Wall(0.35);
    for (int Y = 0; Y < H; ++Y)
      for (int X = 0; X < W; ++X)
        if (Wall(Gen)) B.Canvas().SetPixel(X, Y, clBlack);
    const int SX = static_cast<int>(Gen() % W), SY = static_cast<int>(Gen() % H);
    B.Canvas().SetPixel(SX, SY, clWhite);
    const auto Expected = ReferenceBorderFill(Picture(B, PenBrush), SX, SY);
    B.Canvas().FloodFill(SX, SY, clBlack, fsBorder);
    ASSERT_EQ(Picture(B, PenBrush), Expected);
  }
}

// TextOut paints only within TextWidth x TextHeight of its origin, in the
// exact font colour (no antialiasing), on the brush unless it is clear, and
// moves the pen to the end of the text.
TEST(CanvasTest, TextOutStaysInsideItsExtent) {
  for (TBrushStyle Style : {bsSolid, bsClear}) {
    SCOPED_TRACE(Style == bsSolid ? "solid brush" : "clear brush");
    TBitmap B;
    Prepare(B, 80, 40);
    TCanvas& C = B.Canvas();
    C.Brush().SetColor(clYellow);
    C.Brush().SetStyle(Style);
    C.Font().SetName("Arial");
    C.Font().SetHeight(-13);
    C.Font().SetColor(clNavy);
    const std::string Text = "Wg|j";
    const int W = C.TextWidth(Text), H = C.TextHeight(Text);
    ASSERT_GT(W, 0);
    EXPECT_GE(H, 13);
    C.TextOut(10, 7, Text);
    EXPECT_EQ(C.PenPos(), Point(10 + W, 7));
    int Ink = 0;
    for (int Y = 0; Y < 40; ++Y)
      for (int X = 0; X < 80; ++X) {
        const TColor P = C.Pixels(X, Y);
        const bool Inside = X >= 10 && X < 10 + W && Y >= 7 && Y < 7 + H;
        if (!Inside) {
          ASSERT_EQ(P, clWhite) << X << "," << Y;
          continue;
        }
        Ink += P == clNavy;
        ASSERT_TRUE(P == clNavy || P == (Style == bsSolid ? clYellow : clWhite))
            << X << "," << Y << " " << ColorToString(P);
      }
    EXPECT_GT(Ink, 20);
  }
}

TEST(CanvasTest, TextMetricsFollowTheFont) {
  TBitmap B(10, 10);
  TCanvas& C = B.Canvas();
  C.Font().SetName("Times New Roman");
  C.Font().SetHeight(-13);
  EXPECT_EQ(C.TextWidth(""), 0);
  const int One = C.TextWidth("W");
  EXPECT_EQ(C.TextWidth("WW"), 2 * One);
  const int Regular = C.TextHeight("x");
  C.Font().SetHeight(-26);
  EXPECT_GT(C.TextHeight("x"), Regular * 3 / 2);
  EXPECT_EQ(C.TextHeight("x"), C.TextHeight("Wg"));
}

// Classic face names map to installed metric-compatible faces.
TEST(CanvasTest, FontNamesMapToInstalledFaces) {
  const std::pair<const char*, const char*> Cases[] = {
      {"Arial", "Liberation Sans"},
      {"MS Sans Serif", "Liberation Sans"},
      {"System", "Liberation Sans"},
      {"times new roman", "Liberation Serif"},
      {"Arial Narrow", "Liberation Sans Narrow"},
      {"SwitzerlandCondBlack", "Liberation Sans Narrow"},
      {"Courier New", "Liberation Mono"},
      {"DejaVu Serif", "DejaVu Serif"},
      {"No Such Face", "Liberation Sans"},
  };
  for (const auto& [Name, Face] : Cases) EXPECT_EQ(MapFontFamily(Name).toStdString(), Face) << Name;
  TFont F;
  F.SetName("SwitzerlandCondBlack");
  EXPECT_EQ(ToQFont(F).weight(), QFont::Bold);
  F.SetHeight(-11);
  EXPECT_EQ(ToQFont(F).pixelSize(), 11);
  EXPECT_TRUE(ToQFont(F).styleStrategy() & QFont::NoAntialias);
}

// Point sizes and negative pixel heights convert at 96 pixels per inch,
// rounded half away from zero.
TEST(CanvasTest, FontSizeAndHeight) {
  const std::pair<int, int> SizeToHeight[] = {{5, -7}, {7, -9}, {8, -11}, {10, -13}, {12, -16}};
  for (const auto& [Size, Height] : SizeToHeight) {
    TFont F;
    F.SetSize(Size);
    EXPECT_EQ(F.Height(), Height) << Size;
    EXPECT_EQ(F.Size(), Size) << Size;
  }
  TFont F;
  EXPECT_EQ(F.Name(), "MS Sans Serif");
  EXPECT_EQ(F.Size(), 8);
}

// OnChange fires once for each real change, never for a setter that changes
// nothing, and copying a font copies its attributes but not its listener.
TEST(CanvasTest, ChangeNotification) {
  TFont F;
  int Calls = 0;
  F.OnChange = [&] { ++Calls; };
  F.SetHeight(-13);
  F.SetHeight(-13);
  F.SetStyle({fsBold});
  F.SetStyle({fsBold});
  F.SetColor(clBlack); // the default
  EXPECT_EQ(Calls, 2);
  TFont G = F;
  EXPECT_FALSE(G.OnChange);
  EXPECT_TRUE(SameFont(F, G));
  F.Assign(G);
  EXPECT_EQ(Calls, 2);

  TBitmap B(4, 4);
  int Repaints = 0;
  B.OnChange = [&] { ++Repaints; };
  B.Canvas().FillRect(Rect(0, 0, 2, 2));
  B.SetSize(4, 4);
  EXPECT_EQ(Repaints, 1);
}

TEST(CanvasTest, FillRectAndFrameRectUseTheBrush) {
  TBitmap B;
  Prepare(B, 6, 5);
  B.Canvas().FrameRect(Rect(0, 0, 5, 4));
  B.Canvas().Brush().SetColor(clBlack);
  B.Canvas().FillRect(Rect(2, 1, 4, 3));
  EXPECT_EQ(Picture(B, PenBrush),
            (std::vector<std::string>{"ooooo.", "o.##o.", "o.##o.", "ooooo.", "......"}));
  B.Canvas().Brush().SetStyle(bsClear);
  B.Canvas().FillRect(Rect(0, 0, 6, 5));
  EXPECT_EQ(B.Canvas().Pixels(5, 4), clWhite);
}

// Colour identifiers round-trip and integers use the 0x00BBGGRR layout.
TEST(CanvasTest, ColourNamesRoundTrip) {
  const std::pair<const char*, TColor> Named[] = {
      {"clBlack", clBlack},
      {"clMaroon", clMaroon},
      {"clGreen", clGreen},
      {"clOlive", clOlive},
      {"clNavy", clNavy},
      {"clPurple", clPurple},
      {"clTeal", clTeal},
      {"clGray", clGray},
      {"clSilver", clSilver},
      {"clRed", clRed},
      {"clLime", clLime},
      {"clYellow", clYellow},
      {"clBlue", clBlue},
      {"clFuchsia", clFuchsia},
      {"clAqua", clAqua},
      {"clWhite", clWhite},
      {"clBtnFace", clBtnFace},
      {"clBtnHighlight", clBtnHighlight},
      {"clBtnShadow", clBtnShadow},
      {"clWindow", clWindow},
      {"clWindowText", clWindowText},
  };
  for (const auto& [Name, Value] : Named) {
    EXPECT_EQ(IdentToColor(Name), Value) << Name;
    EXPECT_EQ(ColorToString(Value), Name);
    EXPECT_EQ(StringToColor(ColorToString(Value)), Value) << Name;
  }
  EXPECT_EQ(clNavy, 0x800000);
  EXPECT_EQ(StringToColor("CLNAVY"), clNavy);
  EXPECT_EQ(StringToColor("8388608"), clNavy);
  EXPECT_EQ(StringToColor("$00800000"), clNavy);
  EXPECT_EQ(StringToColor("-2147483633"), clBtnFace);
  EXPECT_EQ(ColorToString(RGB(1, 2, 3)), "$00030201");
  for (const char* Bad : {"", "$", "clNavyBlue", "12x", "$1G"})
    EXPECT_FALSE(StringToColor(Bad).has_value()) << Bad;

  EXPECT_EQ(ColorToRGB(clBtnFace), clSilver);
  EXPECT_EQ(ColorToRGB(clBtnHighlight), clWhite);
  EXPECT_EQ(ColorToRGB(clWindow), clWhite);
  EXPECT_EQ(ColorToRGB(clWindowText), clBlack);
  EXPECT_EQ(ToQColor(clNavy), QColor(0, 0, 128));
  EXPECT_EQ(ToQColor(clBtnShadow), QColor(128, 128, 128));
  EXPECT_EQ(FromQColor(QColor(255, 128, 0)), RGB(255, 128, 0));
}

// The bitmap stores colours as Qt pixels; a system colour reads back as RGB;
// reads outside give clNone and writes outside are ignored.
TEST(CanvasTest, PixelsAndBitmapSize) {
  TBitmap B(3, 2);
  B.Canvas().SetPixel(1, 1, clNavy);
  B.Canvas().SetPixel(0, 0, clBtnFace);
  B.Canvas().SetPixel(3, 0, clBlack);
  B.Canvas().SetPixel(-1, 0, clBlack);
  EXPECT_EQ(B.Image().pixel(1, 1), qRgb(0, 0, 128));
  EXPECT_EQ(B.Canvas().Pixels(0, 0), clSilver);
  EXPECT_EQ(B.Canvas().Pixels(3, 0), clNone);
  EXPECT_EQ(B.Canvas().Pixels(0, -1), clNone);

  B.SetSize(4, 3); // grows: old pixels stay, new ones are white
  EXPECT_EQ(B.Canvas().Pixels(1, 1), clNavy);
  EXPECT_EQ(B.Canvas().Pixels(3, 2), clWhite);
  EXPECT_EQ(B.Canvas().Pixels(2, 0), clWhite);
  B.SetSize(0, 5);
  EXPECT_TRUE(B.Empty());
  EXPECT_EQ(B.Height(), 5);
  B.Canvas().Rectangle(0, 0, 5, 5); // nothing to draw on, nothing breaks
  B.Canvas().FloodFill(0, 0, clBlack, fsBorder);
  EXPECT_EQ(B.Canvas().Pixels(0, 0), clNone);
}

TEST(CanvasTest, LoadFromFileThatCannotBeReadKeepsThePicture) {
  TBitmap B(2, 2);
  try {
    B.LoadFromFile("/no/such/picture.bmp");
    FAIL() << "no exception";
  } catch (const EReadError& E) {
    EXPECT_EQ(E.Message(), "Cannot load picture '/no/such/picture.bmp'");
  }
  EXPECT_EQ(B.Width(), 2);
}

} // namespace
} // namespace kes
