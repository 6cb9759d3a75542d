#include "book/reference_tables.h"

#include <charconv>
#include <map>

namespace nrw::book {
namespace {

constexpr std::string_view kCfopCsv =
#include "cfop_csv.inc"
    ;
constexpr std::string_view kUfCsv =
#include "uf_csv.inc"
    ;

// The table's lines after its header, each split into fields.
std::vector<std::vector<std::string>> CsvRows(std::string_view text) {
  std::vector<std::vector<std::string>> rows;
  bool header = true;
  while (!text.empty()) {
    const size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty()) continue;
    if (!header) rows.push_back(SplitCsvLine(line));
    header = false;
  }
  return rows;
}

int ToInt(std::string_view text) {
  int value = 0;
  std::from_chars(text.data(), text.data() + text.size(), value);
  return value;
}

template <size_t Column>
std::map<int, std::string> CodeTable(std::string_view csv, int code_column) {
  std::map<int, std::string> table;
  for (auto& row : CsvRows(csv)) {
    if (row.size() > Column) {
      table.emplace(ToInt(row[static_cast<size_t>(code_column)]), std::move(row[Column]));
    }
  }
  return table;
}

std::string_view Lookup(const std::map<int, std::string>& table, int code) {
  const auto found = table.find(code);
  return found == table.end() ? std::string_view() : std::string_view(found->second);
}

}  // namespace

std::string_view CfopDescription(int code) {
  static const std::map<int, std::string> table = CodeTable<1>(kCfopCsv, 0);
  return Lookup(table, code);
}

std::string_view StateOfIbgeCode(int code) {
  static const std::map<int, std::string> table = CodeTable<0>(kUfCsv, 1);
  return Lookup(table, code);
}

std::string_view StateOfMunicipality(std::string_view municipality) {
  if (municipality.size() < 2) return {};
  return StateOfIbgeCode(ToInt(municipality.substr(0, 2)));
}

std::vector<std::string> SplitCsvLine(std::string_view line) {
  std::vector<std::string> fields(1);
  bool quoted = false;
  for (size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (quoted) {
      if (c == '"' && i + 1 < line.size() && line[i + 1] == '"') {
        fields.back() += '"';
        ++i;
      } else if (c == '"') {
        quoted = false;
      } else {
        fields.back() += c;
      }
    } else if (c == '"') {
      quoted = true;
    } else if (c == ',') {
      fields.emplace_back();
    } else {
      fields.back() += c;
    }
  }
  return fields;
}

}  // namespace nrw::book
