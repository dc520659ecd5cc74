// The package module: load order, what Register leaves in the registries,
// creating the components by class name, and the palette bitmaps.

#include <kestrel/components/KesQuery.h>
#include <kestrel/components/KesTable.h>
#include <kestrel/design/Kes32reg.h>
#include <kestrel/package/KesPackage.h>
#include <kestrel/platform/rtl/Dialogs.h>
#include <kestrel/platform/ui/Graphics.h>
#include <kestrel/reports/KesPaletteBitmap.h>
#include <kestrel/toolkit/KesTools.h>

#include "tests/support/Messages.h"
#include "tests/support/Pictures.h"

#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <QPainter>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace kes {
namespace {

using Names = std::vector<std::string>;
using test::ExpectThrowMessage;

// Adds nothing but the inherited constructors, so it can be made like its base. It is never
// registered itself: the editor lookup below has to reach it through TKestrelTable.
class TMyTable : public TKestrelTable {
public:
  using TKestrelTable::TKestrelTable;
};

// Start-up in the package's module order, Register last; shut-down in reverse.
TEST(KesPackage, SectionsRunInThePackagesOrder) {
  Names log;
  // The observer writes to the local log by reference, so the one it displaced is kept and put
  // back before the test ends.
  auto previous =
      SetSectionObserver([&](const std::string& P, const std::string& U, TPackageSection S) {
        EXPECT_EQ(P, "Kestrel");
        log.push_back(U + " " + SectionName(S));
      });
  LoadKestrelPackage();
  UnloadKestrelPackage();
  SetSectionObserver(previous);
  // Comparing the whole list checks the order and also that nothing else ran: eight
  // initializations, one Register and eight finalizations, 17 entries. Register has no counterpart
  // on the way down.
  EXPECT_EQ(log,
            (Names{
                "KesTools initialization",
                "KesGauge initialization",
                "KesClass initialization",
                "KesPlot initialization",
                "KesQuery initialization",
                "Kesoutpt initialization",
                "KesTable initialization",
                "Kes32reg initialization",
                "Kes32reg Register",
                "Kes32reg finalization",
                "KesTable finalization",
                "Kesoutpt finalization",
                "KesQuery finalization",
                "KesPlot finalization",
                "KesClass finalization",
                "KesGauge finalization",
                "KesTools finalization",
            }));
  // Read after unloading: the description does not depend on the package being loaded.
  EXPECT_EQ(KestrelPackage().Description, PackageDescription());
  EXPECT_FALSE(std::string(PackageDescription()).empty());
}

// Register: both classes on "Tarn Statistics", each by its own call, then
// the two editor registrations; unloading leaves the registries empty.
TEST(KesPackage, RegisterFillsThePaletteAndEditorsAndUnloadEmptiesThem) {
  LoadKestrelPackage();
  // Two entries share the page, yet its name is listed once.
  EXPECT_EQ(PalettePages(), (Names{"Tarn Statistics"}));
  const auto& palette = PaletteEntries();
  ASSERT_EQ(palette.size(), 2u);
  EXPECT_EQ(palette[0].Page, "Tarn Statistics");
  EXPECT_EQ(palette[0].ComponentClass.ClassName(), "TKestrelTable");
  EXPECT_EQ(palette[1].Page, "Tarn Statistics");
  EXPECT_EQ(palette[1].ComponentClass.ClassName(), "TKestrelQuery");
  EXPECT_EQ(palette[0].Package, "Kestrel");
  // Only the difference between the two call numbers is checked, so the test does not depend on
  // where the numbering starts. Equal numbers would mean that one call registered both classes.
  EXPECT_EQ(palette[1].Call, palette[0].Call + 1); // one class per call
  auto onPage = PaletteClasses(KestrelPalettePage);
  ASSERT_EQ(onPage.size(), 2u);
  EXPECT_EQ(onPage[0].ClassName(), "TKestrelTable");
  EXPECT_EQ(onPage[1].ClassName(), "TKestrelQuery");

  const auto& editors = PropertyEditorEntries();
  ASSERT_EQ(editors.size(), 2u);
  const char* classes[] = {"TKestrelTable", "TKestrelQuery"};
  for (std::size_t i = 0; i < 2; ++i) {
    SCOPED_TRACE(classes[i]);
    EXPECT_EQ(editors[i].PropertyType, TPropertyType::String);
    // The class of an entry may be unset, so this has to stop the test before the next line
    // dereferences it.
    ASSERT_TRUE(editors[i].ComponentClass);
    EXPECT_EQ(editors[i].ComponentClass->ClassName(), classes[i]);
    EXPECT_EQ(editors[i].PropertyName, "StatFieldName");
    EXPECT_EQ(editors[i].EditorClass.ClassName(), "TVarFieldProperty");
  }

  UnloadKestrelPackage();
  EXPECT_TRUE(PaletteEntries().empty());
  EXPECT_TRUE(PropertyEditorEntries().empty());
  EXPECT_TRUE(PalettePages().empty());
}

// The editor of StatFieldName serves both classes and their descendants,
// and no other property or class.
TEST(KesPackage, FieldListEditorIsFoundForStatFieldNameOfBothClassesOnly) {
  LoadKestrelPackage();
  TKestrelTable table(nullptr);
  TKestrelQuery query(nullptr);
  TMyTable mine(nullptr);
  // Held as plain TComponent pointers, so the lookup has to go by the run-time class of each
  // object.
  for (TComponent* c : std::vector<TComponent*>{&table, &query, &mine}) {
    const TPropertyEditorClass* e = FindPropertyEditor(*c, "StatFieldName");
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->ClassName(), "TVarFieldProperty");
    // FindPropertyEditor gives the registered class, while this makes an editor for a list of
    // components, here of one. The cast checks the object made, not just the name it was
    // registered under.
    auto editor = GetPropertyEditor({c}, "StatFieldName");
    EXPECT_NE(dynamic_cast<TVarFieldProperty*>(editor.get()), nullptr);
  }
  EXPECT_EQ(FindPropertyEditor(table, "ScaleBy"), nullptr);
  EXPECT_EQ(FindPropertyEditor(query, "ShowCalcProgress"), nullptr);
  // The right property name is not enough: TTable is neither of the registered classes nor a
  // descendant of one.
  TTable plain(nullptr);
  EXPECT_EQ(FindPropertyEditor(plain, "StatFieldName"), nullptr);
  UnloadKestrelPackage();
  // The table is still alive and gave an editor before, so the answer comes from the registry and
  // not from the component.
  EXPECT_EQ(FindPropertyEditor(table, "StatFieldName"), nullptr);
}

// A host creates either component by class name and sets its published
// properties by name, through their write accessors.
TEST(KesPackage, ComponentsAreCreatedByClassNameAndSetByPropertyName) {
  LoadKestrelPackage();
  // Records the message that setting ScaleBy to 0 brings up, to be read back through Calls()
  // below.
  TScriptedMessages messages;
  std::unique_ptr<TComponent> t = CreateComponent("TKestrelTable");
  // Written in small letters on purpose: the class is found whatever the case of the name.
  std::unique_ptr<TComponent> q = CreateComponent("tkestrelquery");
  auto* table = dynamic_cast<TKestrelTable*>(t.get());
  auto* query = dynamic_cast<TKestrelQuery*>(q.get());
  ASSERT_NE(table, nullptr);
  ASSERT_NE(query, nullptr);
  EXPECT_EQ(query->FreqClasses(), 10); // constructed as itself

  // A string value is given in quotes, which are not part of the value stored: 'amount' becomes
  // amount.
  SetPropertyText(*table, "StatFieldName", "'amount'");
  SetPropertyText(*table, "FreqClasses", "60");
  SetPropertyText(*table, "ScaleBy", "0");
  SetPropertyText(*table, "RecordPlotCount", "20000");
  SetPropertyText(*table, "ShowCalcProgress", "Never");
  EXPECT_EQ(table->StatFieldName(), "amount");
  // Values beyond a property's limit are cut to it without a message: 60 classes become 50, and
  // 20000 records become 10000. The 0 for ScaleBy is refused instead, which accounts for the
  // single message recorded.
  EXPECT_EQ(table->FreqClasses(), 50);
  EXPECT_EQ(table->ScaleBy(), 1.0);
  EXPECT_EQ(table->RecordPlotCount(), 10000);
  EXPECT_EQ(table->ShowCalcProgress(), TBoolPlus::Never);
  ASSERT_EQ(messages.Calls().size(), 1u);
  EXPECT_EQ(messages.Calls()[0].Msg, "Cannot Scale by 0.");

  // The same write by typed value instead of text.
  SetPropertyValue(*query, "ScaleBy", TFormValue::FromFloat(1000));
  EXPECT_EQ(query->ScaleBy(), 1000.0);
  EXPECT_EQ(GetPropertyText(*query, "ShowCalcProgress"), "Prompt");
  ExpectThrowMessage<EReadError>([&] { SetPropertyText(*query, "TableName", "'x'"); },
                                 "Unknown property 'TableName' of TKestrelQuery");
  // Unlike 60 above, 70000 does not fit the property's type, so it is an error and is not cut to
  // 50. The old value of 10 stays.
  ExpectThrowMessage<EConvertError>([&] { SetPropertyText(*query, "FreqClasses", "70000"); },
                                    "Property 'FreqClasses': 70000 is out of range 0..65535");
  EXPECT_EQ(query->FreqClasses(), 10);
  ExpectThrowMessage<EClassNotFound>([] { CreateComponent("TKestrelPlot"); },
                                     "Class 'TKestrelPlot' not found");
  // Both components go while the package is still loaded. The plain pointers table and query
  // dangle from here on and must not be used.
  t.reset();
  q.reset();
  UnloadKestrelPackage();
  ExpectThrowMessage<EClassNotFound>([] { CreateComponent("TKestrelTable"); },
                                     "Class 'TKestrelTable' not found");
}

// Each class on the palette has its 24 x 24, 256-colour bitmap in the
// library's resources, under its name in capitals. Set KES_TEST_PICTURES
// to get both, side by side and enlarged, as palette-bitmaps.png there.
TEST(KesPackage, PaletteBitmapsLoadFromTheLibrary) {
  LoadKestrelPackage();
  std::vector<QImage> images;
  for (const TComponentClass& c : PaletteClasses(KestrelPalettePage)) {
    SCOPED_TRACE(c.ClassName());
    std::string resource = PaletteBitmapResource(c.ClassName());
    // Read through Qt directly, to check the format as stored, 8-bit with 256 colours, apart from
    // what TBitmap makes of it.
    QImage raw(QString::fromStdString(resource));
    ASSERT_FALSE(raw.isNull());
    EXPECT_EQ(raw.format(), QImage::Format_Indexed8);
    EXPECT_EQ(raw.colorCount(), 256);
    TBitmap bitmap;
    LoadPaletteBitmap(c.ClassName(), bitmap);
    EXPECT_EQ(bitmap.Width(), 24);
    EXPECT_EQ(bitmap.Height(), 24);
    images.push_back(bitmap.Image());
  }
  UnloadKestrelPackage();
  // The resource path is formed from the class name alone, so it can be asked for after unloading.
  EXPECT_EQ(PaletteBitmapResource("TKestrelTable"), ":/kestrel/TKESTRELTABLE.bmp");
  ASSERT_EQ(images.size(), 2u);
  // Catches one picture being stored under both names.
  EXPECT_NE(images[0], images[1]);
  // Starts at 3 x 3, a size no palette bitmap has, to show that a failed load leaves the target as
  // it was.
  TBitmap kept(3, 3);
  ExpectThrowMessage<EReadError>([&] { LoadPaletteBitmap("TKestrelPlot", kept); },
                                 "Cannot load picture ':/kestrel/TKESTRELPLOT.bmp'");
  EXPECT_EQ(kept.Width(), 3);

  if (const std::string dir = test::PictureFolder(); !dir.empty()) {
    const int scale = 8, gap = 8;
    // Room for two enlarged pictures of 192 pixels with gaps around them, and a row of 24 below: 2
    // * 192 + 3 * 8 = 408 wide, 192 + 16 + 24 + 8 = 240 high.
    QImage sheet(2 * 24 * scale + 3 * gap, 24 * scale + 2 * gap + 24 + gap, QImage::Format_RGB32);
    sheet.fill(QColor(255, 255, 255));
    QPainter p(&sheet);
    for (int i = 0; i < 2; ++i) {
      // The left edges are 8 and 208, so the second picture ends at 400, one gap short of the
      // sheet's edge.
      const int x = gap + i * (24 * scale + gap);
      p.drawImage(QRect(x, gap, 24 * scale, 24 * scale), images[static_cast<std::size_t>(i)]);
      p.drawImage(x, 24 * scale + 2 * gap, images[static_cast<std::size_t>(i)]); // actual size
    }
    // Painting has to be finished before the sheet is saved.
    p.end();
    std::string file = (std::filesystem::path(dir) / "palette-bitmaps.png").string();
    EXPECT_TRUE(sheet.save(QString::fromStdString(file)));
  }
}

} // namespace
} // namespace kes
