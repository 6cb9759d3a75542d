#include "nrwhost/serve/serve_page.h"

#include <fmt/format.h>

#include <algorithm>
#include <utility>

#include "nrw/report/dialog_value.h"
#include "nrw/services/data_services.h"

namespace nrw::nrwhost {
namespace {

constexpr std::string_view kPage =
#include "serve_page_html.inc"
    ;
constexpr std::string_view kStyle =
#include "serve_page_css.inc"
    ;
constexpr std::string_view kScript =
#include "serve_page_js.inc"
    ;

using report::DialogField;

const TDialogFieldState* StateOf(const std::vector<TDialogFieldState>& states,
                                 std::string_view name) {
  const auto found =
      std::find_if(states.begin(), states.end(),
                   [&](const TDialogFieldState& state) { return state.Name == name; });
  return found == states.end() ? nullptr : &*found;
}

// disabled and required as the dialog's state has them.
std::string StateAttributes(const TDialogFieldState& state, bool may_require) {
  std::string attributes;
  if (!state.Enabled) attributes += " disabled";
  if (state.Required && may_require) attributes += " required";
  return attributes;
}

std::string ContainerClass(const TDialogFieldState& state) {
  std::string classes = "campo";
  if (!state.Enabled) classes += " desabilitado";
  if (state.Required) classes += " obrigatorio";
  return classes;
}

bool InSelection(std::string_view selection, std::string_view code) {
  try {
    const int64_t value = std::stoll(std::string(code));
    for (const auto& [first, last] : ParseSelection(selection)) {
      if (first <= value && value <= last) return true;
    }
  } catch (const std::exception&) {
  }
  return false;
}

// What the field does, under its control, when the template says.
std::string Help(const DialogField& field) {
  if (field.Help.empty()) return {};
  return fmt::format("  <p class=\"dica\">{}</p>\n", EscapeHtml(field.Help));
}

std::string ChoiceList(const DialogField& field, const TDialogFieldState& state) {
  std::string options;
  for (const report::DialogChoice& choice : field.Choices) {
    options +=
        fmt::format("<option value=\"{}\"{}>{}</option>", EscapeHtml(choice.Value),
                    choice.Value == state.Value ? " selected" : "", EscapeHtml(choice.Caption));
  }
  return fmt::format(
      "<div class=\"{0}\" data-campo=\"{1}\" data-tipo=\"lista\">\n"
      "  <label for=\"c-{1}\">{2}</label>\n"
      "  <select id=\"c-{1}\" name=\"{1}\"{3}>{4}</select>\n"
      "{5}"
      "  <p class=\"erro\" hidden></p>\n"
      "</div>\n",
      ContainerClass(state), EscapeHtml(field.Name), EscapeHtml(field.Caption),
      StateAttributes(state, true), options, Help(field));
}

std::string ChoiceBoxes(const DialogField& field, const TDialogFieldState& state) {
  std::string boxes;
  for (const report::DialogChoice& choice : field.Choices) {
    boxes += fmt::format(
        "<label class=\"marca\"><input type=\"checkbox\" name=\"{}\" value=\"{}\"{}{}> {}</label>",
        EscapeHtml(field.Name), EscapeHtml(choice.Value),
        InSelection(state.Value, choice.Value) ? " checked" : "", StateAttributes(state, false),
        EscapeHtml(choice.Caption));
  }
  return fmt::format(
      "<div class=\"{0}\" data-campo=\"{1}\" data-tipo=\"marcas\" role=\"group\" "
      "aria-labelledby=\"r-{1}\">\n"
      "  <span class=\"rotulo\" id=\"r-{1}\">{2}</span>\n"
      "  <div class=\"marcas\">{3}</div>\n"
      "  <p class=\"dica\">Nenhuma marcada: todos.</p>\n"
      "  <p class=\"erro\" hidden></p>\n"
      "</div>\n",
      ContainerClass(state), EscapeHtml(field.Name), EscapeHtml(field.Caption), boxes);
}

std::string Placeholder(const DialogField& field) {
  if (field.Kind == TParamKind::pkDate) return "dd/mm/aaaa";
  if (field.Format != report::DialogFormat::Free) return "todos";
  return "";
}

// What the field accepts: under the box for a selection (its grammar is not obvious), as the
// box's tooltip otherwise. Under a date whose default names a day, that day: the box shows only
// its date ("Padrão: 01/12/2026 (primeiro dia do mês anterior)").
std::string Hint(const DialogField& field) {
  if (field.RelativeDefault) {
    return fmt::format("  <p class=\"dica\">Padrão: {}</p>\n",
                       EscapeHtml(report::DialogDefaultText(field)));
  }
  if (field.Format == report::DialogFormat::Free) return {};
  return fmt::format("  <p class=\"dica\">{}</p>\n", EscapeHtml(report::ExpectedDialogForm(field)));
}

std::string TextBox(const DialogField& field, const TDialogFieldState& state) {
  return fmt::format(
      "<div class=\"{0}\" data-campo=\"{1}\" data-tipo=\"texto\">\n"
      "  <label for=\"c-{1}\">{2}</label>\n"
      "  <input id=\"c-{1}\" name=\"{1}\" type=\"text\" value=\"{3}\" placeholder=\"{4}\" "
      "title=\"{5}\" autocomplete=\"off\" spellcheck=\"false\" maxlength=\"500\"{6}>\n"
      "{7}"
      "  <p class=\"erro\" hidden></p>\n"
      "</div>\n",
      ContainerClass(state), EscapeHtml(field.Name), EscapeHtml(field.Caption),
      EscapeHtml(state.Value), EscapeHtml(Placeholder(field)),
      EscapeHtml(report::ExpectedDialogForm(field)), StateAttributes(state, true), Hint(field));
}

std::string FieldControl(const DialogField& field, const TDialogFieldState& state) {
  if (field.Choices.empty()) return TextBox(field, state);
  if (field.Format == report::DialogFormat::Free) return ChoiceList(field, state);
  return ChoiceBoxes(field, state);
}

std::string Fields(const report::TReportTemplate& report_template,
                   const std::vector<TDialogFieldState>& states) {
  std::string html;
  for (const DialogField& field : report_template.Dialog) {
    const TDialogFieldState* const state = StateOf(states, field.Name);
    html += FieldControl(
        field, state != nullptr ? *state : TDialogFieldState{field.Name, {}, true, false});
  }
  return html;
}

// The page with each @@NAME@@ replaced by its value, in one pass: a value is never read again.
std::string Substitute(std::string_view page,
                       const std::vector<std::pair<std::string_view, std::string>>& values) {
  std::string text;
  text.reserve(page.size());
  while (!page.empty()) {
    const size_t open = page.find("@@");
    const size_t close = open == std::string_view::npos ? open : page.find("@@", open + 2);
    if (close == std::string_view::npos) break;
    const std::string_view name = page.substr(open + 2, close - open - 2);
    const auto value = std::find_if(values.begin(), values.end(),
                                    [&](const auto& entry) { return entry.first == name; });
    text += page.substr(0, open);
    text += value != values.end() ? std::string_view(value->second)
                                  : page.substr(open, close + 2 - open);
    page.remove_prefix(close + 2);
  }
  text += page;
  return text;
}

}  // namespace

std::string EscapeHtml(std::string_view text) {
  std::string escaped;
  escaped.reserve(text.size());
  for (const char c : text) {
    switch (c) {
      case '&':
        escaped += "&amp;";
        break;
      case '<':
        escaped += "&lt;";
        break;
      case '>':
        escaped += "&gt;";
        break;
      case '"':
        escaped += "&quot;";
        break;
      case '\'':
        escaped += "&#39;";
        break;
      default:
        escaped += c;
    }
  }
  return escaped;
}

std::string RenderPage(const report::TReportTemplate& report_template,
                       const TPageContent& content) {
  return Substitute(kPage, {{"TITLE", EscapeHtml(report_template.Title)},
                            {"DATABASE", EscapeHtml(content.Database)},
                            {"CSRF", EscapeHtml(content.CsrfToken)},
                            {"FIELDS", Fields(report_template, content.States)}});
}

std::string_view PageStyle() {
  return kStyle;
}

std::string_view PageScript() {
  return kScript;
}

}  // namespace nrw::nrwhost
