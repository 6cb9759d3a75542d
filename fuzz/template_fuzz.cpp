// The report template loader on any text: refused with an Exception naming the source, or read
// into a template the engine can rely on without checking again (sections in ascending order
// with distinct numbers, objects inside their band and the page, font and outline indices in
// range, dialog fields that join a parameter set).
#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_input.h"
#include "nrw/report/report_template.h"
#include "nrw/rtl/date_time.h"
#include "nrw/rtl/exceptions.h"
#include "nrw/services/power_param.h"

namespace nrw::fuzz {
namespace {

constexpr std::string_view kSource = "fuzz.json";
// Positions are checked with this slack by the loader.
constexpr double kSlack = 0.011;

void CheckBand(const report::TReportTemplate& tmpl, const report::TemplateBand& band) {
  FuzzCheck(band.Height > 0 && std::isfinite(band.Height), "a band without height");
  for (const report::TemplateObject& object : band.Objects) {
    FuzzCheck(object.Font >= 0 && static_cast<size_t>(object.Font) < tmpl.Fonts.size(),
              "an object's font is not in the template's fonts");
    FuzzCheck(object.Outline <= tmpl.Outline.size(), "an object's outline entry does not exist");
    FuzzCheck(object.Width > 0 && object.Left >= 0 && object.Top >= 0 && object.Top < band.Height &&
                  object.Left + object.Width <= tmpl.ContentWidth() + kSlack,
              "an object outside its band or the page");
    FuzzCheck(object.Layout <= 1, "an object's layout is neither 0 nor 1");
  }
  for (const report::TemplateRule& rule : band.Rules) {
    FuzzCheck(rule.Width > 0 && rule.Thickness > 0 &&
                  rule.Left + rule.Width <= tmpl.ContentWidth() + kSlack,
              "a rule outside the page");
  }
}

void CheckTemplate(const report::TReportTemplate& tmpl) {
  FuzzCheck(tmpl.Source == kSource, "the template forgot its source");
  FuzzCheck(tmpl.ContentWidth() > 0 && tmpl.BodyBottom() > tmpl.BodyTop(),
            "a page without room for its bands");
  FuzzCheck(!tmpl.Fonts.empty() && tmpl.Fonts.size() <= 255, "the fonts do not fit a byte");
  FuzzCheck(tmpl.Outline.size() <= 255, "the outline entries do not fit a byte");
  for (const report::FontSpec& font : tmpl.Fonts) {
    FuzzCheck(font.Size > 0 && std::isfinite(font.Size), "a font without size");
  }
  for (size_t i = 0; i < tmpl.Sections.size(); ++i) {
    const report::TemplateBand& band = tmpl.Sections[i];
    FuzzCheck(band.Number >= 1 && band.Number <= 9999, "a section number out of 1..9999");
    FuzzCheck(i == 0 || tmpl.Sections[i - 1].Number < band.Number,
              "sections out of order or repeated");
    FuzzCheck(tmpl.FindSection(band.Number) == &band, "a section that FindSection misses");
    CheckBand(tmpl, band);
  }
  if (tmpl.Footer) CheckBand(tmpl, *tmpl.Footer);
  // The dialog as it opens on a day: a default that names one takes its date.
  report::TReportTemplate opened = tmpl;
  report::ResolveDialogDefaults(opened, EncodeDate(2024, 3, 10));
  TnpqPowerParam params;
  report::AddDialogFields(opened, params);
}

}  // namespace
}  // namespace nrw::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace nrw;
  using namespace nrw::fuzz;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  try {
    CheckTemplate(report::ParseReportTemplate(text, std::string(kSource)));
  } catch (const Exception& error) {
    FuzzCheck(std::string_view(error.what()).starts_with(kSource),
              "a refusal that does not name the template: " + std::string(error.what()));
  }
  return 0;
}
