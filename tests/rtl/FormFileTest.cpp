#include "platform/rtl/FormFile.h"

#include "platform/rtl/SysUtils.h"

#include <gtest/gtest.h>

namespace kes {
namespace {

TEST(FormFile, ReadsSample) {
  TFormObject root = ReadFormText(
      "object KESGaugeDlg: TKESGaugeDlg\n"
      "  Left = 133\n"
      "  Caption = 'Percentage Complete'\n"
      "  ScaleBy = 2.5\n"
      "  object Label1: TLabel\n"
      "    Caption = 'It''s'\n"
      "  end\n"
      "end\n");
  EXPECT_EQ(root.Name, "KESGaugeDlg");
  ASSERT_EQ(root.Children.size(), 1u);
  EXPECT_EQ(root.Children[0].Properties[0].Value.Text, "It's");
  EXPECT_EQ(ReadFormText(WriteFormText(root)), root);
}

} // namespace
} // namespace kes
