#include "report/call_trace.h"

#include <fmt/format.h>

#include <nlohmann/json.hpp>

namespace nrw::report {

std::string JsonString(std::string_view text) {
  return nlohmann::json(std::string(text))
      .dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

CallTrace::CallTrace(std::filesystem::path destination) : file_(std::move(destination)) {}

void CallTrace::Line(const std::string& line) {
  file_.Write(line);
  file_.Write("\n");
}

void CallTrace::Param(std::string_view name, std::string_view value) {
  Line(
      fmt::format(R"({{"op":"param","name":{},"value":{}}})", JsonString(name), JsonString(value)));
}

void CallTrace::Label(std::string_view name, std::string_view attr, int value) {
  Line(fmt::format(R"({{"op":"label","name":{},"attr":"{}","value":{}}})", JsonString(name), attr,
                   value));
}

void CallTrace::LabelShown(std::string_view name, bool value) {
  Line(fmt::format(R"({{"op":"label","name":{},"attr":"shown","value":{}}})", JsonString(name),
                   value));
}

void CallTrace::Caption(std::string_view name, std::string_view text) {
  Line(
      fmt::format(R"({{"op":"caption","name":{},"text":{}}})", JsonString(name), JsonString(text)));
}

void CallTrace::CanPrint(int section, bool result) {
  Line(fmt::format(R"({{"op":"can_print","section":{},"result":{}}})", section, result));
}

void CallTrace::Print(int section) {
  Line(fmt::format(R"({{"op":"print","section":{}}})", section));
}

void CallTrace::EndPage() {
  Line(R"({"op":"end_page"})");
}

void CallTrace::Progress(int done, int total) {
  Line(fmt::format(R"({{"op":"progress","done":{},"total":{}}})", done, total));
}

void CallTrace::EditorState(std::string_view op, std::string_view name, bool value) {
  Line(fmt::format(R"({{"op":{},"name":{},"value":{}}})", JsonString(op), JsonString(name), value));
}

void CallTrace::PageHeader(int page) {
  Line(fmt::format(R"({{"op":"page_header","page":{}}})", page));
}

void CallTrace::PageBreak(int page) {
  Line(fmt::format(R"({{"op":"page_break","page":{}}})", page));
}

}  // namespace nrw::report
