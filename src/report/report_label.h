// ReportLabel: a template object (label or field) as the engine runs it. It starts from the
// template's settings; the plug-in may move, size, align, show or hide it and replace its
// caption, and the changes hold for the following prints. Every change a plug-in makes is
// written to the call log when there is one.
#pragma once

#include <string>

#include "nrw/report/nrw_report.h"
#include "nrw/report/page_display.h"
#include "nrw/report/report_template.h"
#include "report/call_trace.h"
#include "report/print_params.h"

namespace nrw::report {

class ReportLabel final : public TnrwLabel {
 public:
  ReportLabel(const TemplateObject& object, PrintParams& params, CallTrace* trace);

  void SetShown(bool shown) override;
  void SetLeft(int left) override;
  void SetWidth(int width) override;
  void SetLayout(uint8_t layout) override;
  bool Shown() const override { return shown_; }
  int Left() const override;
  int Width() const override;
  uint8_t Layout() const override { return layout_; }

  const std::string& Name() const { return object_.Name; }
  // A caption set by the plug-in: shown as it is, in place of the template's text.
  void SetCaption(std::string_view caption);

  // The object's text run; false when it shows nothing (hidden or empty).
  bool MakeRun(PrintParams& params, TextRun& run) const;

 private:
  const TemplateObject& object_;
  CallTrace* trace_;
  CaptionText caption_;
  bool shown_;
  double left_;
  double width_;
  uint8_t layout_;
};

}  // namespace nrw::report
