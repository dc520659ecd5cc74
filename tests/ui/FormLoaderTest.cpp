/*
 * Feeds form descriptions to the form loader and checks the live form that results, or the exact
 * error. Text is first parsed into a tree of objects, which ReadForm then applies to a form using
 * the fields and handlers registered in its TFormClass. One test form serves all the tests: its
 * counters and recorded arguments show whether events reached the bound methods. Error cases go
 * through a helper that turns the outcome into a string, so a table can compare exception type and
 * message together. The file-based test depends on parsed forms being kept for the life of the
 * process.
 */
#include <kestrel/platform/ui/FormLoader.h>

#include <kestrel/platform/rtl/SysUtils.h>
#include <kestrel/platform/ui/UI.h>

#include <gtest/gtest.h>

#include <QImage>

#include <filesystem>
#include <fstream>

namespace kes {
namespace {

// Target of every load here. Its handlers only record their calls, so a test can tell that a name
// in the form text was bound to the right method on the right object.
class TTestForm : public TForm {
public:
  explicit TTestForm(TComponent* AOwner) : TForm(AOwner) {}

  // Set by the loader through the field registered in Class(). Registration makes the component
  // mandatory: a text without a Label1, or with one that is not a TLabel, is rejected, which is
  // why even the smallest valid texts below declare it.
  TLabel* Label1 = nullptr;
  int Created = 0;
  int Clicks = 0;
  TObject* LastSender = nullptr;
  std::vector<TPoint> Moves;

  void FormCreate(TObject*) { ++Created; }
  void ButtonClick(TObject* Sender) {
    ++Clicks;
    LastSender = Sender;
  }
  void ImageMouseMove(TObject*, TShiftState, int X, int Y) { Moves.push_back({X, Y}); }

  // The text is parsed before ReadForm is entered, so a syntax error leaves the form untouched by
  // the loader.
  void Load(const std::string& Text) { ReadForm(Class(), ReadFormText(Text)); }
  void LoadFile(const std::string& FileName) { ReadForm(Class(), FileName); }

  // Links the names used in form text to members. The strings must match the text, and the member
  // signatures decide which events a handler fits: ButtonClick takes only a sender, so it cannot
  // serve OnMouseMove.
  static const TFormClass& Class() {
    using T = TTestForm;
    // A function-local static is built once, on first use, and keeps its address. The check on
    // FormClass() compares that address, so returning a fresh object here would break it.
    static const TFormClass c = TFormClass("TTestForm")
                                    .Field("Label1", &T::Label1)
                                    .Method("FormCreate", &T::FormCreate)
                                    .Method("ButtonClick", &T::ButtonClick)
                                    .Method("ImageMouseMove", &T::ImageMouseMove);
    return c;
  }
};

// Covers nesting, lists, sets, dotted properties and menus in one text. ActiveControl names Combo
// before Combo is declared, so the reference has to be resolved after the components exist.
const char* const Good = R"(object TestForm: TTestForm
  Caption = 'Loader test'
  ClientWidth = 300
  ClientHeight = 200
  BorderStyle = bsSingle
  ActiveControl = Combo
  VertScrollBar.Visible = False
  OnCreate = FormCreate
  object Panel1: TPanel
    Left = 10
    Top = 20
    Width = 150
    Height = 60
    BevelInner = bvLowered
    Color = clWhite
    Font.Name = 'Arial'
    Font.Height = -11
    Font.Style = [fsBold, fsItalic]
    Font.Color = $000080
    object Label1: TLabel
      Left = 4
      Top = 5
      Caption = 'Inside'
      Transparent = True
    end
    object Button1: TSpeedButton
      Left = 100
      Top = 4
      Caption = 'Go'
      Hint = 'Press|Presses the button'
      ShowHint = True
      OnClick = ButtonClick
    end
  end
  object Image1: TImage
    Left = 160
    Top = 20
    OnMouseMove = ImageMouseMove
  end
  object Combo: TComboBox
    Items.Strings = (
      'Default'
      '5'
      '10')
    Text = 'Classes'
  end
  object Grid: TStringGrid
    ColCount = 3
    ColWidths = (35 71 57)
  end
  object Popup1: TPopupMenu
    object First1: TMenuItem
      Caption = '&First'
      Tag = 3
      OnClick = ButtonClick
      object Sub1: TMenuItem
        Caption = 'Sub'
      end
    end
    object N1: TMenuItem
      Caption = '-'
    end
  end
end
)";

// A form file builds the components, places them, fills the fields and binds the handlers.
TEST(FormLoader, BuildsAFormFromItsFile) {
  TTestForm form(nullptr);
  form.Load(Good);
  EXPECT_EQ(form.Name(), "TestForm");
  EXPECT_EQ(form.Caption(), "Loader test");
  EXPECT_EQ(form.ClientWidth(), 300);
  EXPECT_EQ(form.BorderStyle(), bsSingle);
  // Exactly one call: OnCreate has been bound and fired by the time Load returns.
  EXPECT_EQ(form.Created, 1);
  EXPECT_EQ(form.FormClass(), &TTestForm::Class());

  auto* panel = dynamic_cast<TPanel*>(form.FindComponent("Panel1"));
  ASSERT_NE(panel, nullptr);
  EXPECT_EQ(panel->Parent(), &form);
  // Owner and parent coincide for a direct child. For Label1 they differ: its parent is the panel,
  // yet the form's FindComponent still finds it.
  EXPECT_EQ(panel->Owner(), &form);
  // Rect takes right and bottom edges, not sizes: 10 + 150 = 160 and 20 + 60 = 80.
  EXPECT_EQ(panel->BoundsRect(), Rect(10, 20, 160, 80));
  EXPECT_EQ(panel->Color(), clWhite);
  // Colour integers hold red in the lowest byte, so $000080 is red 128 and not navy.
  EXPECT_EQ(panel->Font().Color(), RGB(128, 0, 0));
  EXPECT_EQ(panel->Font().Style(), (TFontStyles{fsBold, fsItalic}));
  // The text never sets ParentFont; giving the panel font properties of its own is what ends the
  // inheritance.
  EXPECT_FALSE(panel->ParentFont());

  ASSERT_NE(form.Label1, nullptr);
  EXPECT_EQ(form.Label1, form.FindComponent("Label1"));
  EXPECT_EQ(form.Label1->Parent(), panel);
  EXPECT_EQ(form.Label1->Caption(), "Inside");
  EXPECT_TRUE(form.Label1->ParentFont()); // it took the panel's font
  EXPECT_EQ(form.Label1->Font().Name(), "Arial");
  EXPECT_EQ(form.Label1->Color(), clWhite); // and its colour

  auto* button = dynamic_cast<TSpeedButton*>(form.FindComponent("Button1"));
  ASSERT_NE(button, nullptr);
  EXPECT_EQ(button->OnClickName(), "ButtonClick");
  button->Click();
  EXPECT_EQ(form.Clicks, 1);
  EXPECT_EQ(form.LastSender, button);

  auto* image = dynamic_cast<TImage*>(form.FindComponent("Image1"));
  ASSERT_NE(image, nullptr);
  image->MouseMove(0, 7, 9);
  ASSERT_EQ(form.Moves.size(), 1u);
  EXPECT_EQ(form.Moves[0], Point(7, 9));

  auto* combo = dynamic_cast<TComboBox*>(form.FindComponent("Combo"));
  ASSERT_NE(combo, nullptr);
  ASSERT_EQ(combo->Items().Count(), 3);
  EXPECT_EQ(combo->Items()[2], "10");
  EXPECT_EQ(combo->Text(), "Classes");
  // 'Classes' is not among the three items, so the text stands without a selection.
  EXPECT_EQ(combo->ItemIndex(), -1);
  EXPECT_EQ(form.ActiveControl(), combo);
  EXPECT_FALSE(form.VertScrollBarVisible());

  auto* grid = dynamic_cast<TStringGrid*>(form.FindComponent("Grid"));
  ASSERT_NE(grid, nullptr);
  EXPECT_EQ(grid->ColWidths(0), 35);
  EXPECT_EQ(grid->ColWidths(2), 57);

  auto* popup = dynamic_cast<TPopupMenu*>(form.FindComponent("Popup1"));
  ASSERT_NE(popup, nullptr);
  // Only top-level items count here: First1 and N1. Sub1 belongs to First1.
  ASSERT_EQ(popup->Items().Count(), 2);
  TMenuItem* first = popup->Items().Items(0);
  EXPECT_EQ(first->Caption(), "&First");
  EXPECT_EQ(first->Tag(), 3);
  ASSERT_EQ(first->Count(), 1);
  EXPECT_EQ(first->Items(0)->Name(), "Sub1");
  EXPECT_TRUE(popup->Items().Items(1)->IsLine());
  first->Click();
  // The button's click above was the first; both controls share one handler and differ only in the
  // sender.
  EXPECT_EQ(form.Clicks, 2);
  EXPECT_EQ(form.LastSender, first);
}

// Returns the exception type and message as one string, or "no error" if the load succeeds, so an
// unexpected success also shows up as a mismatch. Other exception types are not caught and fail
// the calling test.
std::string LoadError(const std::string& Text) {
  try {
    TTestForm form(nullptr);
    form.Load(Text);
  } catch (const EReadError& e) {
    return "EReadError: " + e.Message();
  } catch (const EConvertError& e) {
    return "EConvertError: " + e.Message();
  }
  return "no error";
}

// Malformed input gives a clear error with its line number, never a crash.
TEST(FormLoader, MalformedInputNamesTheLine) {
  const std::string head = "object TestForm: TTestForm\n  object Label1: TLabel\n  end\n";
  struct Case {
    const char* name;
    std::string text;
    // Compared in full, including the type prefix added by LoadError, so rewording a loader
    // message means changing it here as well.
    const char* error;
  } cases[] = {
      {"unknown_class", head + "  object X: TFancyThing\n  end\nend\n",
       "EReadError: Line 4: unknown class 'TFancyThing'"},
      {"unknown_property", head + "  object P: TPanel\n    Colour = clRed\n  end\nend\n",
       "EReadError: Line 5: unknown property 'Colour'"},
      {"wrong_kind", head + "  object P: TPanel\n    Width = 'wide'\n  end\nend\n",
       "EReadError: Line 5: property 'Width': integer expected, found string"},
      {"bad_enum", head + "  object P: TPanel\n    BevelInner = bvSunken\n  end\nend\n",
       "EReadError: Line 5: property 'BevelInner': 'bvSunken' is not one of bvNone, bvLowered, "
       "bvRaised, bvSpace"},
      {"bad_colour", head + "  object P: TPanel\n    Color = clSky\n  end\nend\n",
       "EReadError: Line 5: property 'Color': 'clSky' is not a colour"},
      {"unknown_handler",
       head + "  object B: TSpeedButton\n    OnClick = NoSuchClick\n  end\nend\n",
       "EReadError: Line 5: property 'OnClick': handler 'NoSuchClick' not found in TTestForm"},
      {"handler_of_wrong_kind",
       head + "  object I: TImage\n    OnMouseMove = ButtonClick\n  end\nend\n",
       "EReadError: Line 5: property 'OnMouseMove': handler 'ButtonClick' does not fit "
       "OnMouseMove"},
      {"field_of_wrong_class", "object TestForm: TTestForm\n  object Label1: TPanel\n  end\nend\n",
       "EReadError: Line 2: component 'Label1' is a TPanel, which does not fit the form's field "
       "'Label1'"},
      {"missing_field", "object TestForm: TTestForm\n  Caption = 'x'\nend\n",
       "EReadError: Line 1: the form file has no component 'Label1' for TTestForm"},
      {"duplicate_name", head + "  object Label1: TLabel\n  end\nend\n",
       "EReadError: Line 4: duplicate component name 'Label1'"},
      {"wrong_root_class", "object TestForm: TOtherForm\nend\n",
       "EReadError: Line 1: the form file describes a TOtherForm, not a TTestForm"},
      {"control_in_a_menu",
       head + "  object M: TPopupMenu\n    object L: TLabel\n    end\n  end\nend\n",
       "EReadError: Line 5: a TLabel cannot be placed inside 'M'"},
      {"item_outside_a_menu", head + "  object I: TMenuItem\n  end\nend\n",
       "EReadError: Line 4: a TMenuItem belongs in a menu, not in 'TestForm'"},
      {"picture_missing",
       head + "  object I: TImage\n    Picture.File = 'nowhere.png'\n  end\nend\n",
       "EReadError: Line 5: property 'Picture.File': Cannot read picture 'nowhere.png'"},
      {"picture_data_not_a_picture",
       head + "  object I: TImage\n    Picture.Data = {0102}\n  end\nend\n",
       "EReadError: Line 5: property 'Picture.Data': The picture data are neither PNG nor BMP"},
      {"bad_column_width", head + "  object G: TStringGrid\n    ColWidths = (10 'x')\n  end\nend\n",
       "EReadError: Line 5: property 'ColWidths': 'x' is not a column width"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(LoadError(c.text), c.error);
  }
}

// The reader's own errors reach the caller with the reader's line numbers.
TEST(FormLoader, ReaderErrorsKeepTheirLines) {
  const std::string unterminatedString =
      "object TestForm: TTestForm\n  object Label1: TLabel\n    Caption = 'open\n  end\nend\n";
  const std::string unterminatedBlock = "object TestForm: TTestForm\n  object Label1: TLabel\n";
  for (const std::string& text : {unterminatedString, unterminatedBlock}) {
    std::string readerMessage;
    try {
      ReadFormText(text);
    } catch (const EReadError& e) {
      readerMessage = e.Message();
    }
    // Stays empty if the parser accepted the text, in which case there would be nothing to
    // compare.
    ASSERT_FALSE(readerMessage.empty());
    // Searching backwards from position 0 can match only at the very start, which makes this a
    // prefix test.
    EXPECT_EQ(readerMessage.rfind("Line ", 0), 0u) << readerMessage;
    EXPECT_EQ(LoadError(text), "EReadError: " + readerMessage);
  }
}

// A form file is read once per process; pictures it names come from its folder.
TEST(FormLoader, FormFilesAreParsedOnceAndNamePicturesBesideThem) {
  const auto dir = std::filesystem::temp_directory_path() / "kes_form_loader_test";
  std::filesystem::create_directories(dir);
  // Unequal sides, so that a swapped width and height would be noticed below.
  QImage picture(4, 3, QImage::Format_RGB32);
  picture.fill(QColor(0, 0, 128));
  ASSERT_TRUE(picture.save(QString::fromStdString((dir / "dot.png").string())));
  const std::string file = (dir / "Test.kfm").string();
  // The temporary stream is destroyed at the end of the statement, which flushes and closes the
  // file before it is read.
  std::ofstream(file) << "object TestForm: TTestForm\n  object Label1: TLabel\n  end\n"
                         "  object Image1: TImage\n    AutoSize = True\n"
                         "    Picture.File = 'dot.png'\n  end\nend\n";

  const TFormObject& first = FormResource(file);
  // Replaces the contents with text that is not a form. From here on, anything that read the file
  // again would not get the form, so the LoadFile below also depends on the kept parse.
  std::ofstream(file) << "this is no longer a form";
  EXPECT_EQ(&FormResource(file), &first); // not read again

  TTestForm form(nullptr);
  form.LoadFile(file);
  auto* image = dynamic_cast<TImage*>(form.FindComponent("Image1"));
  ASSERT_NE(image, nullptr);
  // The text gives no size; AutoSize takes 4 x 3 from the picture.
  EXPECT_EQ(image->Width(), 4);
  EXPECT_EQ(image->Height(), 3);
  EXPECT_EQ(image->Canvas().Pixels(1, 1), clNavy);
  // The name is kept as written, not as the full path it was found under.
  EXPECT_EQ(image->PictureFile(), "dot.png");
  std::filesystem::remove_all(dir);

  try {
    FormResource((dir / "Missing.kfm").string());
    ADD_FAILURE() << "no error";
  } catch (const EReadError& e) {
    EXPECT_EQ(e.Message(), "Cannot read form file '" + (dir / "Missing.kfm").string() + "'");
  }
}

// Picture data may sit in the form file itself.
TEST(FormLoader, PictureDataInTheFormFile) {
  QImage picture(2, 2, QImage::Format_RGB32);
  picture.fill(QColor(255, 0, 0));
  std::string hex;
  // Writes each byte as two hex digits, high half first: 0x4D becomes "4D". The unsigned type
  // matters, since a negative value would index outside the digit table.
  for (unsigned char b : PictureToBytes(picture)) {
    static const char digits[] = "0123456789ABCDEF";
    hex += digits[b >> 4];
    hex += digits[b & 15];
  }
  TTestForm form(nullptr);
  form.Load("object TestForm: TTestForm\n  object Label1: TLabel\n  end\n"
            "  object Image1: TImage\n    Picture.Data = {" +
            hex + "}\n  end\nend\n");
  auto* image = dynamic_cast<TImage*>(form.FindComponent("Image1"));
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(image->Picture().Width(), 2);
  EXPECT_EQ(image->Canvas().Pixels(0, 0), clRed);
  // Decodes the stored bytes once more, to show that they survived the trip through hex text as a
  // readable picture.
  EXPECT_EQ(PictureFromBytes(image->PictureData()).pixelColor(1, 1), QColor(255, 0, 0));
}

} // namespace
} // namespace kes
