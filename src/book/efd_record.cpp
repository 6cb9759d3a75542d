#include "nrw/book/efd_record.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <initializer_list>
#include <limits>

#include "nrw/book/import_error.h"

namespace nrw::book {
namespace {

struct TRecordLayout {
  std::string_view Name;
  int Fewest;  // fields (REG included) in the oldest layout read
  std::vector<std::string_view> Fields;
};

// The records the importer and the reconciliation read, with their fields in layout order.
// Newer layouts appended fields at the end of C170, C500 and D100: Fewest is the count of
// the oldest one.
const std::vector<TRecordLayout>& Layouts() {
  static const std::vector<TRecordLayout> layouts = {
      {"0000",
       15,
       {"REG", "COD_VER", "COD_FIN", "DT_INI", "DT_FIN", "NOME", "CNPJ", "CPF", "UF", "IE",
        "COD_MUN", "IM", "SUFRAMA", "IND_PERFIL", "IND_ATIV"}},
      {"0150",
       13,
       {"REG", "COD_PART", "NOME", "COD_PAIS", "CNPJ", "CPF", "IE", "COD_MUN", "SUFRAMA", "END",
        "NUM", "COMPL", "BAIRRO"}},
      {"0400", 3, {"REG", "COD_NAT", "DESCR_NAT"}},
      {"0460", 3, {"REG", "COD_OBS", "TXT"}},
      {"C100", 29, {"REG",        "IND_OPER",  "IND_EMIT",      "COD_PART",    "COD_MOD",
                    "COD_SIT",    "SER",       "NUM_DOC",       "CHV_NFE",     "DT_DOC",
                    "DT_E_S",     "VL_DOC",    "IND_PGTO",      "VL_DESC",     "VL_ABAT_NT",
                    "VL_MERC",    "IND_FRT",   "VL_FRT",        "VL_SEG",      "VL_OUT_DA",
                    "VL_BC_ICMS", "VL_ICMS",   "VL_BC_ICMS_ST", "VL_ICMS_ST",  "VL_IPI",
                    "VL_PIS",     "VL_COFINS", "VL_PIS_ST",     "VL_COFINS_ST"}},
      {"C170",
       37,
       {"REG",        "NUM_ITEM",     "COD_ITEM",    "DESCR_COMPL",     "QTD",         "UNID",
        "VL_ITEM",    "VL_DESC",      "IND_MOV",     "CST_ICMS",        "CFOP",        "COD_NAT",
        "VL_BC_ICMS", "ALIQ_ICMS",    "VL_ICMS",     "VL_BC_ICMS_ST",   "ALIQ_ST",     "VL_ICMS_ST",
        "IND_APUR",   "CST_IPI",      "COD_ENQ",     "VL_BC_IPI",       "ALIQ_IPI",    "VL_IPI",
        "CST_PIS",    "VL_BC_PIS",    "ALIQ_PIS",    "QUANT_BC_PIS",    "ALIQ_PIS",    "VL_PIS",
        "CST_COFINS", "VL_BC_COFINS", "ALIQ_COFINS", "QUANT_BC_COFINS", "ALIQ_COFINS", "VL_COFINS",
        "COD_CTA",    "VL_ABAT_NT"}},
      {"C190",
       12,
       {"REG", "CST_ICMS", "CFOP", "ALIQ_ICMS", "VL_OPR", "VL_BC_ICMS", "VL_ICMS", "VL_BC_ICMS_ST",
        "VL_ICMS_ST", "VL_RED_BC", "VL_IPI", "COD_OBS"}},
      {"C195", 3, {"REG", "COD_OBS", "TXT_COMPL"}},
      {"C197",
       8,
       {"REG", "COD_AJ", "DESCR_COMPL_AJ", "COD_ITEM", "VL_BC_ICMS", "ALIQ_ICMS", "VL_ICMS",
        "VL_OUTROS"}},
      {"C500",
       27,
       {"REG",
        "IND_OPER",
        "IND_EMIT",
        "COD_PART",
        "COD_MOD",
        "COD_SIT",
        "SER",
        "SUB",
        "COD_CONS",
        "NUM_DOC",
        "DT_DOC",
        "DT_E_S",
        "VL_DOC",
        "VL_DESC",
        "VL_FORN",
        "VL_SERV_NT",
        "VL_TERC",
        "VL_DA",
        "VL_BC_ICMS",
        "VL_ICMS",
        "VL_BC_ICMS_ST",
        "VL_ICMS_ST",
        "COD_INF",
        "VL_PIS",
        "VL_COFINS",
        "TPLIGACAO",
        "COD_GRUPO_TENSAO",
        "CHV_DOCe",
        "FIN_DOCe",
        "CHV_DOCe_REF",
        "IND_DEST",
        "COD_MUN_DEST",
        "COD_CTA",
        "COD_MOD_DOC_REF",
        "HASH_DOC_REF",
        "SER_DOC_REF",
        "NUM_DOC_REF",
        "MES_DOC_REF",
        "ENER_INJET",
        "OUTRAS_DED"}},
      {"C590",
       11,
       {"REG", "CST_ICMS", "CFOP", "ALIQ_ICMS", "VL_OPR", "VL_BC_ICMS", "VL_ICMS", "VL_BC_ICMS_ST",
        "VL_ICMS_ST", "VL_RED_BC", "COD_OBS"}},
      {"D100", 23, {"REG",     "IND_OPER", "IND_EMIT", "COD_PART",     "COD_MOD",
                    "COD_SIT", "SER",      "SUB",      "NUM_DOC",      "CHV_CTE",
                    "DT_DOC",  "DT_A_P",   "TP_CT-e",  "CHV_CTE_REF",  "VL_DOC",
                    "VL_DESC", "IND_FRT",  "VL_SERV",  "VL_BC_ICMS",   "VL_ICMS",
                    "VL_NT",   "COD_INF",  "COD_CTA",  "COD_MUN_ORIG", "COD_MUN_DEST"}},
      {"D190",
       9,
       {"REG", "CST_ICMS", "CFOP", "ALIQ_ICMS", "VL_OPR", "VL_BC_ICMS", "VL_ICMS", "VL_RED_BC",
        "COD_OBS"}},
      {"D500", 24, {"REG",     "IND_OPER", "IND_EMIT",   "COD_PART",  "COD_MOD", "COD_SIT",
                    "SER",     "SUB",      "NUM_DOC",    "DT_DOC",    "DT_A_P",  "VL_DOC",
                    "VL_DESC", "VL_SERV",  "VL_SERV_NT", "VL_TERC",   "VL_DA",   "VL_BC_ICMS",
                    "VL_ICMS", "COD_INF",  "VL_PIS",     "VL_COFINS", "COD_CTA", "TP_ASSINANTE"}},
      {"D590",
       11,
       {"REG", "CST_ICMS", "CFOP", "ALIQ_ICMS", "VL_OPR", "VL_BC_ICMS", "VL_ICMS", "VL_BC_ICMS_UF",
        "VL_ICMS_UF", "VL_RED_BC", "COD_OBS"}},
      {"E110",
       15,
       {"REG", "VL_TOT_DEBITOS", "VL_AJ_DEBITOS", "VL_TOT_AJ_DEBITOS", "VL_ESTORNOS_CRED",
        "VL_TOT_CREDITOS", "VL_AJ_CREDITOS", "VL_TOT_AJ_CREDITOS", "VL_ESTORNOS_DEB",
        "VL_SLD_CREDOR_ANT", "VL_SLD_APURADO", "VL_TOT_DED", "VL_ICMS_RECOLHER",
        "VL_SLD_CREDOR_TRANSPORTAR", "DEB_ESP"}},
      {"9999", 2, {"REG", "QTD_LIN"}},
  };
  return layouts;
}

const TRecordLayout* FindLayout(std::string_view record) {
  for (const TRecordLayout& layout : Layouts()) {
    if (layout.Name == record) return &layout;
  }
  return nullptr;
}

bool AllDigits(std::string_view text) {
  return !text.empty() &&
         std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

int DaysInMonth(int year, int month) {
  static constexpr std::array<int, 12> kDays = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return month == 2 && leap ? 29 : kDays[static_cast<size_t>(month - 1)];
}

int DigitsValue(std::string_view digits) {
  int value = 0;
  for (char c : digits) value = value * 10 + (c - '0');
  return value;
}

}  // namespace

std::string TCivilDay::Iso() const {
  return fmt::format("{:04}-{:02}-{:02}", Year, Month, Day);
}

std::string TCivilDay::Text() const {
  return fmt::format("{:02}/{:02}/{:04}", Day, Month, Year);
}

std::string DigitsOf(std::string_view text) {
  std::string digits;
  for (char c : text) {
    if (c >= '0' && c <= '9') digits += c;
  }
  return digits;
}

void TEfdRecord::Assign(const std::string* file, int64_t line,
                        const std::vector<std::string_view>& fields) {
  file_ = file;
  line_ = line;
  fields_.assign(fields.begin(), fields.end());  // keeps its capacity
}

std::string_view TEfdRecord::Text(int field) const {
  return field >= 1 && field <= FieldCount() ? fields_[static_cast<size_t>(field - 1)]
                                             : std::string_view();
}

std::string_view TEfdRecord::RequiredText(int field) const {
  const std::string_view text = Text(field);
  if (text.empty()) Fail(field, "campo obrigatório vazio");
  return text;
}

std::optional<int64_t> TEfdRecord::Integer(int field) const {
  const std::string_view text = Text(field);
  if (text.empty()) return std::nullopt;
  if (!AllDigits(text) || text.size() > 18) {
    Fail(field, fmt::format("número inteiro inválido \"{}\"", text));
  }
  int64_t value = 0;
  for (char c : text) value = value * 10 + (c - '0');
  return value;
}

std::optional<int64_t> TEfdRecord::Decimal(int field, int decimals) const {
  const std::string_view text = Text(field);
  if (text.empty()) return std::nullopt;
  const auto bad = [&]() { Fail(field, fmt::format("número inválido \"{}\"", text)); };
  std::string_view rest = text;
  const bool negative = rest.front() == '-';
  if (negative) rest.remove_prefix(1);
  const size_t comma = rest.find(',');
  const std::string_view whole = rest.substr(0, comma);
  const std::string_view fraction =
      comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
  if (!AllDigits(whole) || (comma != std::string_view::npos && !AllDigits(fraction))) bad();
  if (static_cast<int>(fraction.size()) > decimals) {
    Fail(field, fmt::format("número com mais de {} casas decimais \"{}\"", decimals, text));
  }
  if (whole.size() > 15) bad();
  int64_t value = 0;
  for (char c : whole) value = value * 10 + (c - '0');
  for (int i = 0; i < decimals; ++i) {
    value = value * 10 +
            (static_cast<size_t>(i) < fraction.size() ? fraction[static_cast<size_t>(i)] - '0' : 0);
  }
  return negative ? -value : value;
}

std::optional<TCivilDay> TEfdRecord::Date(int field) const {
  const std::string_view text = Text(field);
  if (text.empty()) return std::nullopt;
  if (text.size() != 8 || !AllDigits(text)) {
    Fail(field, fmt::format("data inválida \"{}\" (o formato é ddmmaaaa)", text));
  }
  const TCivilDay day{DigitsValue(text.substr(4, 4)), DigitsValue(text.substr(2, 2)),
                      DigitsValue(text.substr(0, 2))};
  if (day.Year < 1900 || day.Month < 1 || day.Month > 12 || day.Day < 1 ||
      day.Day > DaysInMonth(day.Year, day.Month)) {
    Fail(field, fmt::format("data inválida \"{}\"", text));
  }
  return day;
}

void TEfdRecord::Fail(int field, std::string_view problem) const {
  throw EImportError(fmt::format("{}, linha {}, registro {}, campo {}: {}",
                                 file_ != nullptr ? *file_ : std::string(), line_, Name(),
                                 FieldName(Name(), field), problem));
}

void TEfdRecord::FailRecord(std::string_view problem) const {
  throw EImportError(fmt::format("{}, linha {}, registro {}: {}",
                                 file_ != nullptr ? *file_ : std::string(), line_, Name(),
                                 problem));
}

std::string FieldName(std::string_view record, int field) {
  const TRecordLayout* layout = FindLayout(record);
  if (layout != nullptr && field >= 1 && field <= static_cast<int>(layout->Fields.size())) {
    return std::string(layout->Fields[static_cast<size_t>(field - 1)]);
  }
  return std::to_string(field);
}

TFieldCounts FieldCountsOf(std::string_view record) {
  const TRecordLayout* layout = FindLayout(record);
  if (layout == nullptr) return {};
  return {layout->Fewest, static_cast<int>(layout->Fields.size())};
}

}  // namespace nrw::book
