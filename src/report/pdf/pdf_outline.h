// PdfOutlineWriter: a document outline (bookmarks) written as its headings come, in page
// order, holding only the open path: an item is written once its last child and its next
// sibling are known. Items are numbered as they come from `first_item`, so a document's
// numbering depends on its headings alone. Top bookmarks show open with their children;
// deeper ones show closed.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "nrw/report/pdf/pdf_syntax.h"

namespace nrw::report {

class PdfOutlineWriter {
 public:
  PdfOutlineWriter(PdfObjectSink& sink, uint32_t root) : sink_(sink), root_(root) {}

  // A bookmark `title` at `depth` (0: a top one) points at `top`, from the page's bottom, on
  // the page object `page`.
  void Add(int depth, std::string_view title, uint32_t page, double top);
  bool Empty() const { return root_first_ == 0; }
  // Writes the items still open and the outline's root.
  void Finish();

 private:
  struct Item {
    uint32_t Number = 0;
    uint32_t Prev = 0;
    uint32_t First = 0;
    uint32_t Last = 0;
    int Children = 0;
    std::string Title;
    uint32_t Page = 0;
    double Top = 0;
  };
  void Close(size_t depth, uint32_t next);
  uint32_t Parent(size_t depth) const { return depth == 0 ? root_ : stack_[depth - 1].Number; }

  PdfObjectSink& sink_;
  uint32_t root_;
  std::vector<Item> stack_;  // the open item at each depth
  uint32_t root_first_ = 0;
  uint32_t root_last_ = 0;
  int visible_ = 0;  // top items and their children
  std::string body_;
};

}  // namespace nrw::report
