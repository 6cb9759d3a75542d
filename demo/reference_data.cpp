#include "demo/reference_data.h"

#include <fmt/format.h>

#include "nrw/rtl/exceptions.h"
#include "nrw/rtl/string_conv.h"

namespace nrw::demo {

std::vector<std::vector<std::string>> ParseCsv(std::string_view text) {
  std::vector<std::vector<std::string>> records;
  std::vector<std::string> record;
  std::string field;
  bool quoted = false;
  bool header = true;
  auto end_record = [&] {
    record.push_back(std::move(field));
    field.clear();
    if (!header && !(record.size() == 1 && record[0].empty())) records.push_back(record);
    header = false;
    record.clear();
  };
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (quoted) {
      if (c != '"') {
        field.push_back(c);
      } else if (i + 1 < text.size() && text[i + 1] == '"') {
        field.push_back('"');
        ++i;
      } else {
        quoted = false;
      }
    } else if (c == '"') {
      quoted = true;
    } else if (c == ',') {
      record.push_back(std::move(field));
      field.clear();
    } else if (c == '\n') {
      end_record();
    } else if (c != '\r') {
      field.push_back(c);
    }
  }
  if (!field.empty() || !record.empty()) end_record();
  return records;
}

namespace {

void CheckColumns(const std::vector<std::string>& record, size_t count, std::string_view table) {
  if (record.size() != count) {
    throw Exception(fmt::format("Tabela de referência {}: registro com {} campo(s), esperado {}",
                                table, record.size(), count));
  }
}

}  // namespace

std::vector<TCfopRef> CfopTable() {
  std::vector<TCfopRef> table;
  for (auto& record : ParseCsv(CfopCsv())) {
    CheckColumns(record, 2, "cfop.csv");
    table.push_back({StrToInt(record[0]), std::move(record[1])});
  }
  return table;
}

std::vector<TUfRef> UfTable() {
  std::vector<TUfRef> table;
  for (auto& record : ParseCsv(UfCsv())) {
    CheckColumns(record, 3, "uf.csv");
    table.push_back({std::move(record[0]), StrToInt(record[1]), std::move(record[2])});
  }
  return table;
}

}  // namespace nrw::demo
