#include "report/sheet_lines.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <utility>

#include "nrw/rtl/date_time.h"
#include "nrw/rtl/exceptions.h"
#include "report/name_key.h"
#include "report/outline.h"

namespace nrw::report {
namespace {

// Positions the report sets are whole points; a text within this of another starts with it.
constexpr float kSameLeft = 0.5f;
// The rank of a caption printed without its values: below every outline entry's level.
constexpr int kCaptionLevel = 10;

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

std::string_view Trimmed(std::string_view text) {
  const size_t first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  const size_t last = text.find_last_not_of(' ');
  return text.substr(first, last - first + 1);
}

}  // namespace

// Digits grouped by '.' in threes (or not grouped at all), then ',' and the decimals. The
// mantissa is whole, so the value is the double nearest the decimal printed.
bool ReadPrintedNumber(std::string_view text, double& value) {
  size_t i = 0;
  const bool negative = !text.empty() && text[0] == '-';
  if (negative) ++i;
  int64_t mantissa = 0;
  int digits = 0;
  int group = 0;  // digits since the last '.'
  bool grouped = false;
  const size_t int_start = i;
  for (; i < text.size() && text[i] != ','; ++i) {
    if (text[i] == '.') {
      if (group == 0 || (grouped && group != 3) || (!grouped && group > 3)) return false;
      grouped = true;
      group = 0;
      continue;
    }
    if (!IsDigit(text[i])) return false;
    mantissa = mantissa * 10 + (text[i] - '0');
    ++group;
    if (++digits > 18) return false;
  }
  if (i == int_start || group == 0 || (grouped && group != 3)) return false;
  int decimals = 0;
  if (i < text.size()) {
    ++i;  // the ','
    if (i == text.size()) return false;
    for (; i < text.size(); ++i) {
      if (!IsDigit(text[i])) return false;
      mantissa = mantissa * 10 + (text[i] - '0');
      ++decimals;
      if (++digits > 18) return false;
    }
  }
  value = static_cast<double>(mantissa) / std::pow(10.0, decimals);
  if (negative && mantissa != 0) value = -value;
  return true;
}

bool ReadPrintedInteger(std::string_view text, double& value) {
  const bool negative = !text.empty() && text[0] == '-';
  const std::string_view digits = negative ? text.substr(1) : text;
  if (digits.empty() || digits.size() > 15) return false;
  if (digits.size() > 1 && digits[0] == '0') return false;  // a code whose zeros matter
  int64_t number = 0;
  for (const char c : digits) {
    if (!IsDigit(c)) return false;
    number = number * 10 + (c - '0');
  }
  value = static_cast<double>(negative ? -number : number);
  return true;
}

bool ReadPrintedDate(std::string_view text, int& year, int& month, int& day) {
  if (text.size() != 10 || text[2] != '/' || text[5] != '/') return false;
  for (const size_t at : {0, 1, 3, 4, 6, 7, 8, 9}) {
    if (!IsDigit(text[at])) return false;
  }
  const auto number = [&text](size_t at, size_t size) {
    int n = 0;
    for (size_t i = at; i < at + size; ++i) n = n * 10 + (text[i] - '0');
    return n;
  };
  day = number(0, 2);
  month = number(3, 2);
  year = number(6, 4);
  TDateTime unused;
  return TryEncodeDate(year, month, day, unused);
}

SheetLines::SheetLines(const TReportTemplate& report_template, SheetSink& sink)
    : tmpl_(report_template),
      layout_(report_template.Sheet ? *report_template.Sheet
                                    : throw Exception(fmt::format(
                                          "O modelo de relatório '{}' não diz como montar uma "
                                          "planilha (falta 'sheet').",
                                          report_template.Source))),
      sink_(sink) {
  const std::string name = FoldName(layout_.NameObject);
  std::unordered_map<std::string, std::pair<Role, uint32_t>> declared;  // and the column
  declared[name] = {Role::Name, 0};
  for (uint32_t i = 0; i < layout_.Header.size(); ++i) {
    declared[FoldName(layout_.Header[i])] = {Role::Header, i};
  }
  for (uint32_t i = 0; i < layout_.Columns.size(); ++i) {
    declared[FoldName(layout_.Columns[i].Caption)] = {Role::Caption, i};
    for (const std::string& field : layout_.Columns[i].Fields) {
      declared[FoldName(field)] = {Role::Field, i};
    }
  }
  first_field_left_.assign(layout_.Columns.size(), 0.0f);
  const auto add_band = [&](const TemplateBand& band, bool footer) {
    std::vector<ObjectRole>& roles = roles_[band.Number].Objects;
    for (const TemplateObject& object : band.Objects) {
      ObjectRole role;
      role.Kind = footer ? Role::Footer : Role::Text;
      role.Object = &object;
      if (const auto it = declared.find(FoldName(object.Name));
          !footer && !object.Name.empty() && it != declared.end()) {
        role.Kind = it->second.first;
        role.Index = it->second.second;
        if (role.Kind == Role::Field) roles_[band.Number].HasFields = true;
        if (role.Kind == Role::Field &&
            SameName(layout_.Columns[role.Index].Fields.front(), object.Name)) {
          first_field_left_[role.Index] = static_cast<float>(object.Left);
        }
      }
      for (const SheetGroupTotal& total : layout_.GroupTotals) {
        if (footer || !SameName(total.Object, object.Name)) continue;
        role.GroupTotals = true;
        role.GroupPrefixes.push_back(total.Prefix);
      }
      roles.push_back(role);
    }
  };
  for (const TemplateBand& band : tmpl_.Sections) add_band(band, false);
  if (tmpl_.Footer) add_band(*tmpl_.Footer, true);
  for (const OutlineRule& rule : tmpl_.Outline) outline_objects_.push_back(FoldName(rule.Object));
  page_captions_.resize(layout_.Columns.size());
  page_header_.resize(layout_.Header.size());
  page_caption_left_.resize(layout_.Columns.size());
  first_captions_.resize(layout_.Columns.size());
}

bool SheetLines::SameName(std::string_view a, std::string_view b) {
  return FoldName(a) == FoldName(b);
}

const SheetLines::ObjectRole& SheetLines::RoleOf(const BandDisplay& band,
                                                 const TextRun& run) const {
  if (run.Object == 0) return engine_text_;
  const auto it = roles_.find(band.Section);
  if (it == roles_.end() || run.Object > it->second.Objects.size()) return engine_text_;
  return it->second.Objects[run.Object - 1];
}

std::string_view SheetLines::Resolved(const TextRun& run) {
  resolved_.clear();
  AppendResolvedText(run, page_count_, resolved_);
  for (char& c : resolved_) {
    if (static_cast<unsigned char>(c) < 0x20) c = ' ';
  }
  return Trimmed(resolved_);
}

void SheetLines::ReadHeader(const PageDisplay& page) {
  page_has_name_ = false;
  std::fill(page_captions_.begin(), page_captions_.end(), std::string());
  std::fill(page_header_.begin(), page_header_.end(), std::string());
  for (const BandDisplay& band : page.Bands()) {
    for (uint32_t i = 0; i < band.RunCount; ++i) {
      const TextRun& run = page.Run(band.FirstRun + i);
      const ObjectRole& role = RoleOf(band, run);
      if (role.Kind == Role::Name) {
        std::string_view name = Resolved(run);
        if (name.substr(0, layout_.NamePrefix.size()) == layout_.NamePrefix) {
          name = Trimmed(name.substr(layout_.NamePrefix.size()));
        }
        page_name_.assign(name);
        page_has_name_ = true;
      } else if (role.Kind == Role::Caption) {
        page_captions_[role.Index].assign(Resolved(run));
        page_caption_left_[role.Index] = run.Left;
      } else if (role.Kind == Role::Header) {
        page_header_[role.Index].assign(Resolved(run));
      }
    }
  }
}

void SheetLines::ChooseColumns() {
  columns_chosen_ = true;
  description_caption_ = layout_.Description;
  sheet_column_.assign(layout_.Columns.size(), 0);
  uint32_t next = 1;
  bool moved_caption = false;
  for (size_t i = 0; i < layout_.Columns.size(); ++i) {
    if (page_captions_[i].empty()) continue;
    if (std::fabs(page_caption_left_[i] - first_field_left_[i]) < kSameLeft) {
      sheet_column_[i] = next++;
      first_captions_[i] = page_captions_[i];
    } else if (!moved_caption) {
      description_caption_ = page_captions_[i];
      moved_caption = true;
    }
  }
}

void SheetLines::OpenSheet(const std::string& name) {
  captions_.assign(1, description_caption_);
  for (size_t i = 0; i < layout_.Columns.size(); ++i) {
    if (sheet_column_[i] == 0) continue;
    captions_.push_back(page_captions_[i].empty() ? first_captions_[i] : page_captions_[i]);
  }
  std::vector<std::string> header;
  for (const std::string& text : page_header_) {
    if (!text.empty()) header.push_back(text);
  }
  sheet_open_ = true;
  sheet_name_ = name;
  open_.clear();
  sink_.BeginSheet(name, header, captions_);
}

void SheetLines::AddPage(const PageDisplay& page, int page_count) {
  page_count_ = page_count;
  ReadHeader(page);
  if (!columns_chosen_) ChooseColumns();
  if (page_has_name_ && (!sheet_open_ || page_name_ != sheet_name_)) OpenSheet(page_name_);
  for (const BandDisplay& band : page.Bands()) AddBand(page, band);
}

void SheetLines::Finish() {
  if (!columns_chosen_) ChooseColumns();
  if (!sheet_open_) OpenSheet("");
}

const OutlineRule* SheetLines::HeadingRule(const ObjectRole& role, std::string_view text) const {
  if (role.Object == nullptr || role.Object->Outline == 0) return nullptr;
  const size_t first = static_cast<size_t>(role.Object->Outline) - 1;
  for (size_t i = first; i < tmpl_.Outline.size(); ++i) {
    if (outline_objects_[i] != outline_objects_[first]) continue;
    const OutlineRule& rule = tmpl_.Outline[i];
    if (text.substr(0, rule.Prefix.size()) == rule.Prefix) return &rule;
  }
  return nullptr;
}

int SheetLines::PlaceHeading(int level, float left) {
  while (!open_.empty() && !RankBelow(open_.back().Level, open_.back().Left, level, left)) {
    open_.pop_back();
  }
  open_.push_back(Open{level, left});
  return static_cast<int>(open_.size()) - 1;
}

int SheetLines::PlaceTotal(float left, bool closes) {
  for (size_t i = open_.size(); i-- > 0;) {
    if (std::fabs(open_[i].Left - left) < kSameLeft) {
      if (closes) open_.resize(i);
      return static_cast<int>(i);
    }
  }
  return static_cast<int>(open_.size());
}

bool SheetLines::IsGroupTotal(const ObjectRole& role, std::string_view text) {
  if (!role.GroupTotals) return false;
  return std::any_of(
      role.GroupPrefixes.begin(), role.GroupPrefixes.end(),
      [text](const std::string& prefix) { return text.substr(0, prefix.size()) == prefix; });
}

void SheetLines::AddCell(uint32_t column, CellType type, bool bold, std::string_view text) {
  for (const SheetCell& cell : row_.Cells) {
    if (cell.Column == column) return;  // two texts in one column: the first stays
  }
  SheetCell& cell = row_.Cells.emplace_back();
  cell.Column = column;
  cell.Bold = bold;
  cell.Text.assign(text);
  cell.Type = type;
  bool read = true;
  switch (type) {
    case CellType::Text:
      break;
    case CellType::Integer:
      read = ReadPrintedInteger(text, cell.Number);
      break;
    case CellType::Number:
      read = ReadPrintedNumber(text, cell.Number);
      break;
    case CellType::Date:
      read = ReadPrintedDate(text, cell.Year, cell.Month, cell.Day);
      break;
  }
  if (!read) cell.Type = CellType::Text;
}

void SheetLines::AddBand(const PageDisplay& page, const BandDisplay& band) {
  row_.Cells.clear();
  description_.clear();
  const OutlineRule* heading = nullptr;
  bool group_total = false;
  float text_left = 0;
  bool text_bold = false;
  for (uint32_t i = 0; i < band.RunCount; ++i) {
    const TextRun& run = page.Run(band.FirstRun + i);
    // A page that goes on under headings repeats them: marks of the page, not lines.
    if (run.Repeated) return;
    const ObjectRole& role = RoleOf(band, run);
    if (role.Kind == Role::Name || role.Kind == Role::Caption || role.Kind == Role::Footer ||
        role.Kind == Role::Header) {
      return;  // the page header or footer
    }
    const bool bold = run.Font < tmpl_.Fonts.size() && tmpl_.Fonts[run.Font].Bold;
    if (role.Kind == Role::Field) {
      const uint32_t column = sheet_column_[role.Index];
      const std::string_view text = Resolved(run);
      if (column != 0 && !text.empty()) {
        AddCell(column, layout_.Columns[role.Index].Type, bold, text);
      }
      continue;
    }
    const std::string_view text = Resolved(run);
    if (text.empty()) continue;
    if (description_.empty()) {
      text_left = run.Left;
      text_bold = bold;
      heading = HeadingRule(role, text);
      group_total = IsGroupTotal(role, text);
    } else {
      description_ += ' ';
    }
    description_ += text;
  }
  if (description_.empty() && row_.Cells.empty()) return;
  if (!sheet_open_) OpenSheet("");
  const auto section = roles_.find(band.Section);
  const bool values_band = section != roles_.end() && section->second.HasFields;
  if (heading != nullptr) {
    row_.Kind = RowKind::Heading;
    row_.Depth = PlaceHeading(heading->Level, text_left);
  } else if (values_band && row_.Cells.empty()) {
    row_.Kind = RowKind::Heading;
    row_.Depth = PlaceHeading(kCaptionLevel, text_left);
  } else if (!description_.empty() && !row_.Cells.empty()) {
    row_.Kind = RowKind::Total;
    row_.Depth = PlaceTotal(text_left, !group_total);
  } else {
    row_.Kind = row_.Cells.empty() ? RowKind::Note : RowKind::Detail;
    row_.Depth = static_cast<int>(open_.size());
  }
  if (!description_.empty()) AddCell(0, CellType::Text, text_bold, description_);
  const bool total = row_.Kind == RowKind::Total;
  for (SheetCell& cell : row_.Cells) cell.Bold = cell.Bold || total;
  std::sort(row_.Cells.begin(), row_.Cells.end(),
            [](const SheetCell& a, const SheetCell& b) { return a.Column < b.Column; });
  sink_.AddRow(row_);
}

}  // namespace nrw::report
