// PrintParams: the print parameters a template shows (RQuebra, RValorContabil, ...) and the
// captions that show them. Each distinct name gets a slot once; a slot's value falls back to
// the dialog field of that name while no print parameter of the name is set, and to the empty
// text when there is neither.
//
// Caption placeholders: "{page}" is the page number, "{pages}" the page count (kPageNumberMark
// and kPageCountMark until the page is drawn), "{NAME}" the value of NAME. A value set by the host
// itself (the page header's lines) may hold "{page}" and "{pages}" too; a value set by a plug-in is
// shown as it is.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "nrw/services/power_param.h"
#include "report/name_key.h"

namespace nrw::report {

class PrintParams {
 public:
  explicit PrintParams(TnpqPowerParam& dialog) : dialog_(dialog) {}

  uint32_t Slot(std::string_view name);  // the name's slot, created when new
  void Set(std::string_view name, std::string_view value, bool page_tokens = false);
  bool Find(std::string_view name, std::string& value) const;  // only a set print parameter

  // Appends what the slot shows; sets `page_marks` when a page mark was written.
  void AppendShown(uint32_t slot, std::string& out, bool& page_marks);

 private:
  struct Value {
    std::string Name;
    std::string Text;
    bool IsSet = false;
    bool PageTokens = false;
  };
  TnpqPowerParam& dialog_;
  std::vector<Value> values_;
  NameMap<uint32_t> slots_;
};

// A parsed caption: literal text, parameter slots and page placeholders.
class CaptionText {
 public:
  CaptionText() = default;
  CaptionText(std::string_view caption, PrintParams& params);  // with placeholders
  static CaptionText Literal(std::string_view text);           // shown exactly
  static CaptionText OfParam(std::string_view name, PrintParams& params);

  void AppendShown(PrintParams& params, std::string& out, bool& page_marks) const;

 private:
  enum class Kind : uint8_t { Text, Param, Page, PageCount };
  struct Part {
    Kind PartKind;
    std::string Text;
    uint32_t Slot = 0;
  };
  std::vector<Part> parts_;
};

// Replaces "{page}" and "{pages}" in a host text by their marks.
void AppendWithPageTokens(std::string_view text, std::string& out, bool& page_marks);

}  // namespace nrw::report
