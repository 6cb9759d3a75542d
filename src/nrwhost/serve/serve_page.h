// The page of `nrwhost serve`, compiled into the program: the HTML, its style sheet and its
// script (the files of web/). The HTML holds the dialog built from the template: one control per
// field, named after its parameter (name="pModelo"), of the field's kind — a list of its choices,
// boxes to tick for a selection of choices, a text box otherwise — with its caption, default and
// what it accepts, and disabled or required as the dialog's state says; under a date whose
// default names a day, what day ("Padrão: 01/12/2026 (primeiro dia do mês anterior)": the
// template's defaults resolved for the day, TDialogService::Open). Every text from the template
// or the book is escaped.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "nrw/report/report_template.h"
#include "nrwhost/dialog_play.h"

namespace nrw::nrwhost {

struct TPageContent {
  std::string Database;  // shown, as the server was started with it
  std::string CsrfToken;
  std::vector<TDialogFieldState> States;  // the dialog as it opens
};

std::string RenderPage(const report::TReportTemplate& report_template, const TPageContent& content);
std::string_view PageStyle();
std::string_view PageScript();

// The text with &, <, >, " and ' as HTML entities.
std::string EscapeHtml(std::string_view text);

}  // namespace nrw::nrwhost
