// A host of the statistics library alone, built with hidden visibility: it
// reads the library's version, catches the library's exceptions by their
// class and tells the components apart with dynamic_cast, which all need
// the type information and functions that the library exports.

#include <kestrel/Version.h>
#include <kestrel/components/KesQuery.h>
#include <kestrel/components/KesTable.h>
#include <kestrel/package/KesPackage.h>
#include <kestrel/platform/design/Registry.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

// One version everywhere: the macros, the loaded library, the package
// module and the project's own (which CMake and pkg-config state).
TEST(Host, VersionIsTheProjectsEverywhere) {
  const std::string composed = std::to_string(KESTREL_VERSION_MAJOR) + "." +
      std::to_string(KESTREL_VERSION_MINOR) + "." + std::to_string(KESTREL_VERSION_PATCH);
  EXPECT_EQ(composed, KESTREL_VERSION_STRING);
  EXPECT_STREQ(kes::Version(), KES_PROJECT_VERSION);
  EXPECT_STREQ(kes::Version(), KESTREL_VERSION_STRING);
  EXPECT_STREQ(kes::PackageVersion(), kes::Version());
}

class HostTest : public testing::Test {
protected:
  static void SetUpTestSuite() { kes::LoadKestrelPackage(); }
  static void TearDownTestSuite() { kes::UnloadKestrelPackage(); }
};

// An error raised inside the library reaches the host's handler for its
// class, and that of its base, with the library's message.
TEST_F(HostTest, CatchesTheLibrarysExceptionsByClass) {
  std::unique_ptr<kes::TComponent> table = kes::CreateComponent("TKestrelTable");
  std::string caught;
  try {
    kes::SetPropertyText(*table, "FreqClasses", "70000");
  } catch (const kes::EConvertError& e) {
    caught = e.Message();
  } catch (...) {
    caught = "an exception of another class";
  }
  EXPECT_EQ(caught, "Property 'FreqClasses': 70000 is out of range 0..65535");

  try {
    kes::SetPropertyText(*table, "ScaleBy", "'x'");
    ADD_FAILURE() << "no exception";
  } catch (const kes::Exception& e) {
    EXPECT_NE(dynamic_cast<const kes::EConvertError*>(&e), nullptr) << e.Message();
  }
}

// Components made by the library by class name are the host's classes.
TEST_F(HostTest, DynamicCastsTheLibrarysComponents) {
  std::unique_ptr<kes::TComponent> table = kes::CreateComponent("TKestrelTable");
  std::unique_ptr<kes::TComponent> query = kes::CreateComponent("TKestrelQuery");
  EXPECT_NE(dynamic_cast<kes::TKestrelTable*>(table.get()), nullptr);
  EXPECT_EQ(dynamic_cast<kes::TKestrelQuery*>(table.get()), nullptr);
  EXPECT_NE(dynamic_cast<kes::TKestrelQuery*>(query.get()), nullptr);
  EXPECT_NE(dynamic_cast<kes::TDataSet*>(query.get()), nullptr);
  EXPECT_NE(dynamic_cast<kes::TQuery*>(query.get()), nullptr);
  EXPECT_EQ(dynamic_cast<kes::TTable*>(query.get()), nullptr);
}

} // namespace
