#include "report/pdf/pdf_outline.h"

#include <algorithm>

namespace nrw::report {
namespace {

void AppendReference(std::string& out, std::string_view key, uint32_t number) {
  if (number == 0) return;
  out += key;
  out += ' ';
  AppendInteger(out, number);
  out += " 0 R";
}

}  // namespace

void PdfOutlineWriter::Close(size_t depth, uint32_t next) {
  const Item& item = stack_[depth];
  body_ = "<</Title ";
  body_ += TextString(item.Title);
  AppendReference(body_, "/Parent", Parent(depth));
  AppendReference(body_, "/Prev", item.Prev);
  AppendReference(body_, "/Next", next);
  AppendReference(body_, "/First", item.First);
  AppendReference(body_, "/Last", item.Last);
  if (item.Children != 0) {
    body_ += "/Count ";
    AppendInteger(body_, depth == 0 ? item.Children : -item.Children);
  }
  body_ += "/Dest[";
  AppendInteger(body_, item.Page);
  body_ += " 0 R/XYZ null ";
  AppendNumber(body_, item.Top);
  body_ += " null]>>";
  sink_.WriteObject(item.Number, body_);
}

void PdfOutlineWriter::Add(int depth_asked, std::string_view title, uint32_t page, double top) {
  const size_t depth = std::min(static_cast<size_t>(depth_asked), stack_.size());
  uint32_t prev = 0;
  const uint32_t number = sink_.NewNumber();
  while (stack_.size() > depth) {
    const size_t last = stack_.size() - 1;
    if (last == depth) prev = stack_[last].Number;
    Close(last, last == depth ? number : 0);
    stack_.pop_back();
  }
  if (depth == 0) {
    if (root_first_ == 0) root_first_ = number;
    root_last_ = number;
  } else {
    Item& parent = stack_[depth - 1];
    if (parent.First == 0) parent.First = number;
    parent.Last = number;
    ++parent.Children;
  }
  if (depth <= 1) ++visible_;
  Item item;
  item.Number = number;
  item.Prev = prev;
  item.Title = title;
  item.Page = page;
  item.Top = top;
  stack_.push_back(std::move(item));
}

void PdfOutlineWriter::Finish() {
  while (!stack_.empty()) {
    Close(stack_.size() - 1, 0);
    stack_.pop_back();
  }
  body_ = "<</Type/Outlines";
  AppendReference(body_, "/First", root_first_);
  AppendReference(body_, "/Last", root_last_);
  body_ += "/Count ";
  AppendInteger(body_, visible_);
  body_ += ">>";
  sink_.WriteObject(root_, body_);
}

}  // namespace nrw::report
