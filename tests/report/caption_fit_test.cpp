// Captions that do not fit their box: smaller fonts first, then a cut after a whole word with
// an ellipsis; never inside a word unless the first word alone is too long.
#include <gtest/gtest.h>

#include <ostream>
#include <vector>

#include "report/caption_fit.h"
#include "rtl/utf8.h"

namespace nrw::report {
namespace {

// Font 0 is one unit a character, font 1 0.8, font 2 0.6.
double Advance(int font, char32_t) {
  return font == 0 ? 1.0 : font == 1 ? 0.8 : 0.6;
}

struct FitCase {
  const char* text;
  double width;
  std::vector<uint8_t> smaller;
  bool changed;
  const char* shown;  // when changed
  int font;
  const char* kept = "";  // the end the cut keeps whole
};

void PrintTo(const FitCase& c, std::ostream* os) {
  *os << "'" << c.text << "' in " << c.width;
}

class CaptionFitTest : public ::testing::TestWithParam<FitCase> {};

TEST_P(CaptionFitTest, ShrinksThenCutsAtAWord) {
  const FitCase& c = GetParam();
  const FittedCaption fitted = FitCaptionKeepingEnd(c.text, std::string_view(c.kept).size(),
                                                    c.width, 0, c.smaller, &Advance);
  EXPECT_EQ(fitted.Changed, c.changed);
  if (!c.changed) return;
  EXPECT_EQ(fitted.Text, c.shown);
  EXPECT_EQ(fitted.Font, c.font);
  double width = 0;
  for (const char32_t ch : unicode::DecodeUtf8(fitted.Text)) width += Advance(fitted.Font, ch);
  EXPECT_LE(width, c.width);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CaptionFitTest,
    ::testing::Values(
        FitCase{"Compra para comercialização", 27, {}, false, "", 0},
        FitCase{"Compra para comercialização", 24, {}, true, "Compra para…", 0},
        FitCase{"Compra para comercialização", 24, {1, 2}, true, "Compra para comercialização", 1},
        FitCase{"Compra para comercialização", 12, {1, 2}, true, "Compra para…", 2},
        FitCase{
            "recebida de terceiros, sujeita ao regime", 30, {}, true, "recebida de terceiros…", 0},
        FitCase{"Natureza: 5.102 - Venda", 20, {}, true, "Natureza: 5.102…", 0},
        FitCase{"Desdobramento", 8, {}, true, "Desdobr…", 0}, FitCase{"Ab", 0.5, {}, true, "", 0},
        // A repeated heading keeps its suffix: the caption before it is cut instead.
        FitCase{"Natureza: 5.102 Venda (continuação)",
                24,
                {},
                true,
                "Natureza… (continuação)",
                0,
                " (continuação)"},
        FitCase{"Natureza: 5.102 (continuação)",
                24,
                {1, 2},
                true,
                "Natureza: 5.102 (continuação)",
                1,
                " (continuação)"}));

}  // namespace
}  // namespace nrw::report
