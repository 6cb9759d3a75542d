#include "report/print_params.h"

#include "nrw/report/page_display.h"

namespace nrw::report {
namespace {

constexpr std::string_view kPageToken = "page";
constexpr std::string_view kPageCountToken = "pages";

}  // namespace

uint32_t PrintParams::Slot(std::string_view name) {
  if (const uint32_t* slot = slots_.Find(name)) return *slot;
  const auto slot = static_cast<uint32_t>(values_.size());
  values_.push_back(Value{std::string(name), {}, false, false});
  slots_.Insert(name, slot);
  return slot;
}

void PrintParams::Set(std::string_view name, std::string_view value, bool page_tokens) {
  Value& entry = values_[Slot(name)];
  entry.Text.assign(value);
  entry.IsSet = true;
  entry.PageTokens = page_tokens;
}

bool PrintParams::Find(std::string_view name, std::string& value) const {
  const uint32_t* slot = slots_.Find(name);
  if (slot == nullptr || !values_[*slot].IsSet) return false;
  value = values_[*slot].Text;
  return true;
}

void PrintParams::AppendShown(uint32_t slot, std::string& out, bool& page_marks) {
  const Value& entry = values_[slot];
  if (entry.IsSet) {
    if (entry.PageTokens) {
      AppendWithPageTokens(entry.Text, out, page_marks);
    } else {
      out += entry.Text;
    }
    return;
  }
  if (const TnpqParamItem* item = dialog_.FindParam(entry.Name)) out += item->AsString();
}

void AppendWithPageTokens(std::string_view text, std::string& out, bool& page_marks) {
  size_t from = 0;
  while (from < text.size()) {
    const size_t open = text.find('{', from);
    if (open == std::string_view::npos) break;
    const size_t close = text.find('}', open);
    if (close == std::string_view::npos) break;
    const std::string_view token = text.substr(open + 1, close - open - 1);
    if (token == kPageToken || token == kPageCountToken) {
      out.append(text.substr(from, open - from));
      out += token == kPageToken ? kPageNumberMark : kPageCountMark;
      page_marks = true;
      from = close + 1;
    } else {
      out.append(text.substr(from, open + 1 - from));
      from = open + 1;
    }
  }
  out.append(text.substr(from));
}

CaptionText::CaptionText(std::string_view caption, PrintParams& params) {
  size_t from = 0;
  const auto add_text = [this](std::string_view text) {
    if (text.empty()) return;
    if (!parts_.empty() && parts_.back().PartKind == Kind::Text) {
      parts_.back().Text.append(text);
    } else {
      parts_.push_back({Kind::Text, std::string(text), 0});
    }
  };
  while (from < caption.size()) {
    const size_t open = caption.find('{', from);
    const size_t close = open == std::string_view::npos ? open : caption.find('}', open);
    if (close == std::string_view::npos) break;
    add_text(caption.substr(from, open - from));
    const std::string_view token = caption.substr(open + 1, close - open - 1);
    if (token.empty()) {
      add_text("{}");
    } else if (token == kPageToken) {
      parts_.push_back({Kind::Page, {}, 0});
    } else if (token == kPageCountToken) {
      parts_.push_back({Kind::PageCount, {}, 0});
    } else {
      parts_.push_back({Kind::Param, {}, params.Slot(token)});
    }
    from = close + 1;
  }
  add_text(caption.substr(from));
}

CaptionText CaptionText::Literal(std::string_view text) {
  CaptionText caption;
  if (!text.empty()) caption.parts_.push_back({Kind::Text, std::string(text), 0});
  return caption;
}

CaptionText CaptionText::OfParam(std::string_view name, PrintParams& params) {
  CaptionText caption;
  caption.parts_.push_back({Kind::Param, {}, params.Slot(name)});
  return caption;
}

void CaptionText::AppendShown(PrintParams& params, std::string& out, bool& page_marks) const {
  for (const Part& part : parts_) {
    switch (part.PartKind) {
      case Kind::Text:
        out += part.Text;
        break;
      case Kind::Param:
        params.AppendShown(part.Slot, out, page_marks);
        break;
      case Kind::Page:
        out += kPageNumberMark;
        page_marks = true;
        break;
      case Kind::PageCount:
        out += kPageCountMark;
        page_marks = true;
        break;
    }
  }
}

}  // namespace nrw::report
