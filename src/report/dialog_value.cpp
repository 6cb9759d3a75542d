#include "nrw/report/dialog_value.h"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <algorithm>
#include <vector>

#include "nrw/rtl/date_time.h"
#include "nrw/rtl/exceptions.h"
#include "nrw/rtl/string_conv.h"
#include "nrw/services/data_services.h"

namespace nrw::report {
namespace {

constexpr std::string_view kDateForm = "dd/mm/aaaa ou aaaa-mm-dd, por exemplo 31/01/2026";
constexpr std::string_view kSelectionForm =
    "códigos, listas e intervalos (por exemplo 3; 1,3; 5-8); vazio: todos";
constexpr std::string_view kCfopForm =
    "CFOPs de 4 ou 7 dígitos, com ou sem pontos (5102, 5.102, 5.102.001), listas (5102,6102) e "
    "intervalos (5101-5103); vazio: todos";

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

std::string_view Trimmed(std::string_view text) {
  const auto first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// `what` says what is wrong, naming the value: "31/02/2026 não existe".
[[noreturn]] void Refuse(const DialogField& field, std::string_view what) {
  throw EConvertError(
      fmt::format("{}: {}; use {}", DialogFieldLabel(field), what, ExpectedDialogForm(field)));
}

[[noreturn]] void Refuse(const DialogField& field, std::string_view typed, std::string_view why) {
  Refuse(field, fmt::format("{} {}", typed, why));
}

// Digits only, 1 to `max` of them.
bool ReadNumber(std::string_view text, size_t max, int& value) {
  if (text.empty() || text.size() > max) return false;
  if (!std::all_of(text.begin(), text.end(), IsDigit)) return false;
  value = 0;
  for (const char c : text) value = value * 10 + (c - '0');
  return true;
}

// "d/m/aaaa" or "aaaa-mm-dd" into its parts; false when it has neither shape.
bool DateParts(std::string_view text, int& year, int& month, int& day) {
  const size_t slash = text.find('/');
  if (slash != std::string_view::npos) {
    const size_t second = text.find('/', slash + 1);
    if (second == std::string_view::npos) return false;
    return ReadNumber(text.substr(0, slash), 2, day) &&
           ReadNumber(text.substr(slash + 1, second - slash - 1), 2, month) &&
           text.size() - second - 1 == 4 && ReadNumber(text.substr(second + 1), 4, year);
  }
  return text.size() == 10 && text[4] == '-' && text[7] == '-' &&
         ReadNumber(text.substr(0, 4), 4, year) && ReadNumber(text.substr(5, 2), 2, month) &&
         ReadNumber(text.substr(8, 2), 2, day);
}

std::string AcceptedDate(const DialogField& field, std::string_view typed) {
  int year = 0, month = 0, day = 0;
  if (!DateParts(Trimmed(typed), year, month, day)) Refuse(field, typed, "não é uma data");
  TDateTime date;
  if (!TryEncodeDate(year, month, day, date)) Refuse(field, typed, "não existe");
  return DateToStr(date);
}

const DialogChoice* FindChoice(const DialogField& field, std::string_view value) {
  const auto it = std::find_if(field.Choices.begin(), field.Choices.end(),
                               [value](const DialogChoice& c) { return c.Value == value; });
  return it == field.Choices.end() ? nullptr : &*it;
}

std::string AcceptedInteger(const DialogField& field, std::string_view typed) {
  int32_t value = 0;
  if (!TryStrToInt(typed, value)) {
    Refuse(field, typed, field.Choices.empty() ? "não é um número inteiro" : "não é aceito");
  }
  const std::string text = std::to_string(value);
  if (!field.Choices.empty() && FindChoice(field, text) == nullptr) {
    Refuse(field, typed, "não é aceito");
  }
  return text;
}

std::string AcceptedText(const DialogField& field, std::string_view typed) {
  if (!field.Choices.empty() && FindChoice(field, typed) == nullptr) {
    Refuse(field, typed, "não é aceito");
  }
  return std::string(typed);
}

// A CFOP in its printed form ("5.102", "5.102.001") in digits; other text as it is.
std::string CfopDigits(std::string_view text) {
  std::string result;
  size_t pos = 0;
  while (pos < text.size()) {
    if (!IsDigit(text[pos])) {
      result += text[pos++];
      continue;
    }
    size_t end = pos;
    while (end < text.size() && (IsDigit(text[end]) || text[end] == '.')) ++end;
    std::string_view token = text.substr(pos, end - pos);
    while (token.ends_with('.')) token.remove_suffix(1);  // a '.' after a code is not its part
    const bool printed4 = token.size() == 5 && token[1] == '.' && token.find('.', 2) == token.npos;
    const bool printed7 = token.size() == 9 && token[1] == '.' && token[5] == '.';
    if (printed4 || printed7) {
      for (const char c : token) {
        if (c != '.') result += c;
      }
    } else {
      result += token;
    }
    pos += token.size();
  }
  return result;
}

std::string IntervalText(const std::pair<int64_t, int64_t>& interval) {
  if (interval.first == interval.second) return std::to_string(interval.first);
  return fmt::format("{}-{}", interval.first, interval.second);
}

size_t DigitCount(int64_t code) {
  return std::to_string(code).size();
}

std::string AcceptedSelection(const DialogField& field, std::string_view typed) {
  const std::string text =
      field.Format == DialogFormat::CfopSelection ? CfopDigits(typed) : std::string(typed);
  std::vector<std::pair<int64_t, int64_t>> intervals;
  try {
    intervals = ParseSelection(text);
  } catch (const EConvertError&) {
    Refuse(field, typed, "não é uma seleção");
  }
  std::vector<std::string> items;
  for (const auto& interval : intervals) {
    if (field.Format == DialogFormat::CfopSelection) {
      for (const int64_t code : {interval.first, interval.second}) {
        const size_t digits = DigitCount(code);
        if (digits != 4 && digits != 7) {
          Refuse(field, fmt::format("{} não é um CFOP (tem {} dígitos)", code, digits));
        }
      }
    }
    if (!field.Choices.empty()) {
      // Choices are distinct: an interval longer than their list holds another code.
      if (interval.second - interval.first >= static_cast<int64_t>(field.Choices.size())) {
        Refuse(field, typed, "não é aceito");
      }
      for (int64_t code = interval.first; code <= interval.second; ++code) {
        if (FindChoice(field, std::to_string(code)) == nullptr) {
          Refuse(field, typed, "não é aceito");
        }
      }
    }
    items.push_back(IntervalText(interval));
  }
  return fmt::format("{}", fmt::join(items, ","));
}

std::string ChoicesText(const DialogField& field) {
  std::vector<std::string> choices;
  for (const DialogChoice& choice : field.Choices) {
    choices.push_back(fmt::format("{} = {}", choice.Value, choice.Caption));
  }
  if (choices.size() == 1) return choices.front();
  const std::string last = choices.back();
  choices.pop_back();
  return fmt::format("{} ou {}", fmt::join(choices, ", "), last);
}

}  // namespace

std::string AcceptedDialogValue(const DialogField& field, std::string_view typed) {
  if (field.Format != DialogFormat::Free) return AcceptedSelection(field, typed);
  if (field.Kind != TParamKind::pkString && Trimmed(typed).empty()) {
    Refuse(field, "falta o valor");
  }
  switch (field.Kind) {
    case TParamKind::pkDate:
      return AcceptedDate(field, typed);
    case TParamKind::pkInteger:
      return AcceptedInteger(field, typed);
    case TParamKind::pkString:
      break;
  }
  return AcceptedText(field, typed);
}

std::string DialogFieldLabel(const DialogField& field) {
  if (field.Caption.empty() || field.Caption == field.Name) return field.Name;
  return fmt::format("{} ({})", field.Caption, field.Name);
}

std::string DialogKindText(const DialogField& field) {
  if (field.Format == DialogFormat::Selection) return "seleção";
  if (field.Format == DialogFormat::CfopSelection) return "seleção de CFOPs";
  if (!field.Choices.empty()) return "escolha";
  switch (field.Kind) {
    case TParamKind::pkDate:
      return "data";
    case TParamKind::pkInteger:
      return "inteiro";
    case TParamKind::pkString:
      break;
  }
  return "texto";
}

std::string ExpectedDialogForm(const DialogField& field) {
  if (field.Format == DialogFormat::CfopSelection) return std::string(kCfopForm);
  if (field.Format == DialogFormat::Selection) {
    if (field.Choices.empty()) return std::string(kSelectionForm);
    return fmt::format("{}, ou uma lista deles ({},{}); vazio: todos", ChoicesText(field),
                       field.Choices.front().Value, field.Choices.back().Value);
  }
  if (!field.Choices.empty()) return ChoicesText(field);
  switch (field.Kind) {
    case TParamKind::pkDate:
      return std::string(kDateForm);
    case TParamKind::pkInteger:
      return "um número inteiro";
    case TParamKind::pkString:
      break;
  }
  return "um texto";
}

std::string DialogDefaultText(const DialogField& field) {
  if (field.Kind != TParamKind::pkDate) return field.Default.AsString();
  const std::string date = DateToStr(field.Default.AsDateTime());
  if (!field.RelativeDefault) return date;
  return fmt::format("{} ({})", date, RelativeDateMeaning(*field.RelativeDefault));
}

}  // namespace nrw::report
