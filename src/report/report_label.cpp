#include "report/report_label.h"

#include <algorithm>
#include <cmath>

namespace nrw::report {

ReportLabel::ReportLabel(const TemplateObject& object, PrintParams& params, CallTrace* trace)
    : object_(object),
      trace_(trace),
      caption_(object.Kind == ObjectKind::Field ? CaptionText::OfParam(object.Param, params)
                                                : CaptionText(object.Caption, params)),
      shown_(object.Shown),
      left_(object.Left),
      width_(object.Width),
      layout_(object.Layout) {}

void ReportLabel::SetShown(bool shown) {
  if (trace_ != nullptr) trace_->LabelShown(object_.Name, shown);
  shown_ = shown;
}

void ReportLabel::SetLeft(int left) {
  if (trace_ != nullptr) trace_->Label(object_.Name, "left", left);
  if (object_.KeepRight) width_ = std::max(0.0, left_ + width_ - left);
  left_ = left;
}

void ReportLabel::SetWidth(int width) {
  if (trace_ != nullptr) trace_->Label(object_.Name, "width", width);
  width_ = width;
}

void ReportLabel::SetLayout(uint8_t layout) {
  if (trace_ != nullptr) trace_->Label(object_.Name, "layout", layout);
  layout_ = layout;
}

int ReportLabel::Left() const {
  return static_cast<int>(std::lround(left_));
}
int ReportLabel::Width() const {
  return static_cast<int>(std::lround(width_));
}

void ReportLabel::SetCaption(std::string_view caption) {
  caption_ = CaptionText::Literal(caption);
}

bool ReportLabel::MakeRun(PrintParams& params, TextRun& run) const {
  if (!shown_) return false;
  run.Text.clear();
  run.HasPageCount = false;
  caption_.AppendShown(params, run.Text, run.HasPageCount);
  if (run.Text.empty()) return false;
  run.Left = static_cast<float>(left_);
  run.Top = static_cast<float>(object_.Top);
  run.Width = static_cast<float>(std::max(0.0, width_));
  run.Align = layout_ == 1 ? TextAlign::Center : object_.Align;
  run.Font = static_cast<uint8_t>(object_.Font);
  run.Outline = object_.Outline;
  run.Fit = static_cast<uint8_t>(object_.Fit);
  return true;
}

}  // namespace nrw::report
