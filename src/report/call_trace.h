// CallTrace: the JSON-lines log of the engine calls a plug-in makes, one object a line, in the
// order the calls happen. Tests and tools read it, so the plug-in's calls keep these shapes:
//   {"op":"param","name":N,"value":V}
//   {"op":"label","name":N,"attr":"left|width|layout|shown","value":V}   V integer; shown: Boolean
//   {"op":"caption","name":N,"text":T}
//   {"op":"can_print","section":S,"result":B}
//   {"op":"print","section":S}
//   {"op":"end_page"}
//   {"op":"progress","done":D,"total":T}
//   {"op":"enable"|"require","name":N,"value":B}
// The engine's own work uses other names:
//   {"op":"page_header","page":P}   the engine prints the page header (section 1) of page P
//   {"op":"page_break","page":P}    a section did not fit: page P ends
// P counts the pages as the plug-in fills them; the printed pages follow the template's page
// layout rules (page_composer.h) and may break elsewhere, which the log does not show.
// The file is written as calls happen and committed with the run's outputs; uncommitted, no
// file is left.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "nrw/report/atomic_file.h"

namespace nrw::report {

class CallTrace {
 public:
  explicit CallTrace(std::filesystem::path destination);

  void Param(std::string_view name, std::string_view value);
  void Label(std::string_view name, std::string_view attr, int value);
  void LabelShown(std::string_view name, bool value);
  void Caption(std::string_view name, std::string_view text);
  void CanPrint(int section, bool result);
  void Print(int section);
  void EndPage();
  void Progress(int done, int total);
  void EditorState(std::string_view op, std::string_view name, bool value);
  void PageHeader(int page);
  void PageBreak(int page);

  // The log's file, committed with the run's outputs (CommitTogether).
  AtomicFile& File() { return file_; }

 private:
  void Line(const std::string& line);

  AtomicFile file_;
};

// A JSON string literal of the text (quotes included); invalid UTF-8 is replaced, never fatal.
std::string JsonString(std::string_view text);

}  // namespace nrw::report
