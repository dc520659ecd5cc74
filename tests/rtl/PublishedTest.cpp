#include "platform/rtl/Published.h"

#include <gtest/gtest.h>

namespace kes {
namespace {

enum class TBoolPlus : std::uint8_t { Prompt, Always, Never };

class TProbe : public TComponent {
public:
  using TComponent::TComponent;
  const std::string& StatFieldName() const { return FStatFieldName; }
  void SetStatFieldName(const std::string& V) { FStatFieldName = V; }
  double ScaleBy() const { return FScaleBy; }
  void SetdsScaleFactor(double V) { FScaleBy = V; }
  Word FreqClasses() const { return FFreqClasses; }
  void SetdsFreqClasses(Word V) { FFreqClasses = V > 50 ? 50 : V; }
  TBoolPlus ShowCalcProgress() const { return FShow; }
  void SetShowCalcProgress(TBoolPlus V) { FShow = V; }

  const TPublishedProperties* Published() const override {
    using T = TProbe;
    static const TPublishedProperties Table =
        TPublishedProperties("TProbe")
            .String("StatFieldName", &T::StatFieldName, &T::SetStatFieldName)
            .Float("ScaleBy", &T::ScaleBy, &T::SetdsScaleFactor)
            .Integer("FreqClasses", &T::FreqClasses, &T::SetdsFreqClasses)
            .Enum("ShowCalcProgress", &T::ShowCalcProgress, &T::SetShowCalcProgress,
                  {"Prompt", "Always", "Never"});
    return &Table;
  }

private:
  std::string FStatFieldName;
  double FScaleBy = 1.0;
  Word FFreqClasses = 10;
  TBoolPlus FShow = TBoolPlus::Prompt;
};

TEST(Published, ReadWrite) {
  TProbe p(nullptr);
  ReadProperties(p, ReadFormText("object P: TProbe\n FreqClasses = 60\n ScaleBy = 2\n ShowCalcProgress = Never\nend").Properties);
  EXPECT_EQ(p.FreqClasses(), 50);
  EXPECT_EQ(p.ScaleBy(), 2.0);
  EXPECT_EQ(p.ShowCalcProgress(), TBoolPlus::Never);
  EXPECT_EQ(WriteFormText(WriteComponent(p)), "object TProbe\n  StatFieldName = ''\n  ScaleBy = 2.0\n  FreqClasses = 50\n  ShowCalcProgress = Never\nend\n");
}

} // namespace
} // namespace kes
