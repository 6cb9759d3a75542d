// The report template: one JSON file describing the page, the numbered sections (bands) and
// their objects, the page footer and the fields of the parameter dialog. Units are points
// (1/72 inch); an object's left position is measured from the page's left margin and its top
// from the top of its band.
//
// File format (every key but those marked optional is required; unknown keys are errors):
//   {
//     "title": "Totais ...",                         report title shown by the page header
//     "page": {"width": 842, "height": 595,
//              "margins": {"left": 28, "top": 24, "right": 28, "bottom": 24}},
//     "font": {"family": "DejaVu Sans", "size": 8},  optional: default font of every object
//     "dialog": [{"name": "pModelo", "caption": "Modelo", "kind": "integer", "default": 1,
//                 "choices": [{"value": 1, "caption": "Detalhado"}, ...]}, ...],
//                 kind "string" (default a text), "integer" (a whole number) or
//                 "date" (a text in the short date format, "01/01/2026", or the name of a day
//                 counted from the day the dialog opens, "first-day-of-previous-month":
//                 report/relative_date.h); "caption" (optional)
//                 is what the dialog shows; "choices" (optional) lists the only values the
//                 field takes, each with its caption; "format" (optional, string fields)
//                 "selection" (codes, lists and intervals: "1,3,5-8") or "cfop-selection"
//                 (the same of CFOP codes, also in their printed form "5.102.001"); with
//                 choices too, every code of the selection must be one of them; "help"
//                 (optional) says what the field does; "appliesWhen" (optional,
//                 {"field": "pModelo", "values": ["2"]}) names an earlier field whose value
//                 decides whether this one counts: a value set while it does not is ignored
//                 by the report, and the host warns about it
//     "sections": [{"number": 9, "height": 11,
//                   "font": {"bold": true},              optional: default of its objects
//                   "objects": [...],                    optional
//                   "rules": [{"top": 0, "left": 0, "width": 786, "thickness": 0.5}],
//                                                        optional: horizontal rule lines
//                   "keepWithNext": true,                optional page layout rules, below
//                   "keepWithPrevious": true,
//                   "continued": {"texts": ["- Saídas"], "suffix": " (continuação)"},
//                   "minFontSize": 6.5}],
//     "footer": {"height": 14, "objects": [...], "rules": [...], "minFontSize": 6}
//                                                        optional: foot of every page
//     "outline": [{"object": "cabEmpresa", "level": 1},              optional: the PDF's
//                 {"object": "etiQuebra", "level": 2, "prefix": "- "},   bookmarks
//                 {"object": "etiQuebra", "level": 3}],
//     "sheet": {"name": {"object": "cabEmpresa", "prefix": "Empresa: ",   optional: the rows
//                        "caption": "Empresa"},                           of the .xlsx and
//               "header": ["cabPeriodo", "cabSelecao"],   optional         .csv outputs
//               "description": "Descrição",
//               "columns": [{"caption": "lblValorContabil", "type": "number",
//                            "fields": ["fldValorContabil", "fldTotalValorContabil"]}],
//               "group_totals": [{"object": "etiTotal", "prefix": "*** "}]}   optional
//   }
// An object is a label or a field:
//   {"type": "label", "name": "etiNrLcto", "caption": "Nr Lcto", "left": 30, "width": 42,
//    "top": 0, "layout": 1, "shown": true, "align": "left", "font": {"size": 8, "bold": true}}
//   {"type": "field", "name": "fldValor", "param": "RValorContabil", "left": 492, "width": 96,
//    "align": "right"}
// "name", "top" (0), "layout" (0), "shown" (true), "align" ("left"), "font" and "keepRight"
// (false) are optional. With "keepRight" a left position the report sets moves the object's
// left edge only: its right edge stays where the template puts it (a caption indented by its
// level never runs into the columns on its right).
// A label's caption may hold placeholders: "{page}" (the page number), "{pages}" (the page
// count) and "{NAME}" (the print parameter NAME, or the dialog field NAME when no print
// parameter of that name is set). A field shows its print parameter the same way.
// Alignment: layout 1 centres the text in its width; layout 0 uses "align" ("left", "center"
// or "right"); right-aligned text ends at left + width.
//
// Outline: a shown text of a named object makes a bookmark by the first "outline" entry that
// names the object and whose "prefix" (optional) begins the text. Bookmarks nest by rank:
// "level" first, then the text's left position, so that at one level a text further right
// (a deeper break line) nests under the one before it further left. A text equal to the open
// bookmark of its rank makes none (the page header repeats its company on every page). See
// report/outline.h.
//
// Sheet: how the spreadsheet outputs lay the printed lines out as rows (report/sheet_lines.h).
// The text of the "name" object, its "prefix" dropped, names the worksheet of the lines that
// follow it; "caption" heads the CSV's company column. The texts of the "header" objects (of
// the page header: what the report selected) stand above the column captions, one a row. Each
// column takes the texts of its "fields", read as its "type" ("text", the default; "integer";
// "number", a decimal as printed, "1.234,56"; "date", "dd/mm/yyyy"), and is headed by the text of
// its "caption" object. The lines' other texts (break lines, totals' captions, notes) go in the
// column headed "description", before the others. A total whose text an entry of "group_totals"
// matches (its object, and its "prefix" beginning the text) totals a group of blocks: it stands
// beside the break line at its indent and, unlike the other totals, closes none (sheet_lines.h).

// Page layout rules of a section (all optional; page_composer.h applies them):
//   "keepWithNext"      a heading: it never ends a page; it goes to the next page with the
//                       section printed after it
//   "keepWithPrevious"  a totals line: it never opens a page alone; the line before it comes
//                       along (and that line's own rules hold). true for every band of the
//                       section, or {"object": "etiTotal", "startsWith": ["Total", "***"]} for
//                       the bands where that object's text begins so
//   "headingWhenEmpty"  an object of the section: a band where it shows nothing is a heading
//                       (a totals line printed without its amounts heads the lines below it)
//   "continued"         the section's headings run on: a page that goes on under headings
//                       repeats them, outermost first, each with "suffix" ("- Saídas
//                       (continuação)"). A heading ends where a heading of its rank and
//                       indent or an outer one prints, or a totals line further left; the
//                       "texts" (optional) are the outermost rank ("- Entradas", "- Saídas"),
//                       which only each other end
//   "emphasis"          {"font": {"bold": true}}: the section's totals lines and headings by
//                       the rules above print in this font, its other bands in their own
//   "minFontSize"       a left-aligned or centred text of the section that does not fit its
//                       width shrinks, in half points, down to this size before it is cut at a
//                       word and ends with "…"; without it the text is cut at a word at its own
//                       size. A text is never cut inside a word unless its first word alone
//                       does not fit. Right-aligned texts (amounts) are never cut.
//
// Loading checks the whole file and raises Exception naming the file and the first bad entry:
//   "templates/x.json: sections[2].objects[0]: 'left' deve ser um número".
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "nrw/report/relative_date.h"
#include "nrw/rtl/export.h"
#include "nrw/rtl/variant.h"
#include "nrw/services/power_param.h"

namespace nrw::report {

enum class TextAlign : uint8_t { Left, Center, Right };

struct NRW_API FontSpec {
  double Size = 8;
  bool Bold = false;
  bool operator==(const FontSpec&) const = default;
};

enum class ObjectKind : uint8_t { Label, Field };

struct NRW_API TemplateObject {
  ObjectKind Kind = ObjectKind::Label;
  std::string Name;     // empty: the object cannot be addressed
  std::string Caption;  // label: the static caption, placeholders allowed
  std::string Param;    // field: the print parameter shown
  double Left = 0;
  double Top = 0;
  double Width = 0;
  uint8_t Layout = 0;  // 0: "align" decides; 1: centred
  TextAlign Align = TextAlign::Left;
  bool Shown = true;
  bool KeepRight = false;  // a left set while printing moves the left edge only
  int Font = 0;            // index into TReportTemplate::Fonts
  uint8_t Outline = 0;     // 1 + the first TReportTemplate::Outline entry naming it; 0: none
  int Fit = 0;             // 0: no smaller font; n: TReportTemplate::FitChains[n - 1]
  int EmphasisFont = 0;    // in an emphasised band (BandPaging::Emphasis); Font without one
  int EmphasisFit = 0;
};

struct NRW_API TemplateRule {
  double Left = 0;
  double Top = 0;
  double Width = 0;
  double Thickness = 0.5;
};

// How a section behaves at a page break.
struct NRW_API BandPaging {
  bool KeepWithNext = false;
  bool KeepWithPrevious = false;
  // With KeepWithPrevious: only bands where this object's text starts with one of the prefixes.
  std::string TotalsObject;
  std::vector<std::string> TotalsPrefixes;
  std::string HeadingWhenEmpty;  // an object of the section; empty: none
  // Its headings run on under "continued": every one when the suffix is set. The texts listed
  // open a part of the report: each ends every running heading before it.
  std::vector<std::string> Continued;
  std::string ContinuedSuffix;  // empty: no running heading
  // Bands that are totals lines or headings by the rules above print their objects in the
  // section's "emphasis" font (TemplateObject::EmphasisFont).
  bool Emphasis = false;

  // A totals line by "keepWithPrevious": its totals object's text begins with a prefix.
  bool TotalsText(std::string_view text) const {
    if (!KeepWithPrevious) return false;
    if (TotalsPrefixes.empty()) return true;
    for (const std::string& prefix : TotalsPrefixes) {
      if (text.starts_with(prefix)) return true;
    }
    return false;
  }
};

struct NRW_API TemplateBand {
  int Number = 0;  // the section number; 0 for the footer
  double Height = 0;
  std::vector<TemplateObject> Objects;
  std::vector<TemplateRule> Rules;
  BandPaging Paging;
  double MinFontSize = 0;  // 0: texts keep their size
};

struct NRW_API OutlineRule {
  std::string Object;
  int Level = 1;
  std::string Prefix;  // empty: any text
};

enum class CellType : uint8_t { Text, Integer, Number, Date };

struct NRW_API SheetColumn {
  std::string Caption;              // the object whose text heads the column
  std::vector<std::string> Fields;  // the objects whose texts fill it
  CellType Type = CellType::Text;
};

struct NRW_API SheetGroupTotal {
  std::string Object;
  std::string Prefix;  // empty: any text
};

struct NRW_API SheetLayout {
  std::vector<std::string> Header;  // page header objects whose texts head every sheet
  std::string NameObject;           // its text names the worksheet
  std::string NamePrefix;           // dropped from the front of that text
  std::string NameCaption;          // heads the CSV's company column
  std::string Description;          // heads the column of the lines' own texts
  std::vector<SheetColumn> Columns;
  std::vector<SheetGroupTotal> GroupTotals;
};

struct NRW_API DialogChoice {
  std::string Value;  // as the field holds it ("1")
  std::string Caption;
};

enum class DialogFormat : uint8_t { Free, Selection, CfopSelection };

struct NRW_API DialogField {
  std::string Name;
  std::string Caption;  // the name when the template gives none
  std::string Help;     // what the field does, when its caption cannot say it all
  // The field counts only while the field named here holds one of these values (as text);
  // empty: always.
  std::string AppliesWith;
  std::vector<std::string> AppliesValues;
  TParamKind Kind = TParamKind::pkString;
  // A date named by the day the dialog opens: Default holds no date until
  // ResolveDialogDefaults gives it that day's.
  std::optional<RelativeDate> RelativeDefault;
  Variant Default;
  std::vector<DialogChoice> Choices;  // empty: any value of the kind (or the format)
  DialogFormat Format = DialogFormat::Free;
};

struct NRW_API TReportTemplate {
  std::string Source;  // the file as it was named when loaded: messages name it
  std::string Title;
  std::string FontFamily = "DejaVu Sans";
  double PageWidth = 0;
  double PageHeight = 0;
  double MarginLeft = 0;
  double MarginTop = 0;
  double MarginRight = 0;
  double MarginBottom = 0;
  std::vector<FontSpec> Fonts;  // the distinct fonts used; 0 is the default font
  // Smaller fonts a text may shrink to, largest first, each an index into Fonts.
  std::vector<std::vector<uint8_t>> FitChains;
  std::vector<TemplateBand> Sections;  // in ascending number
  std::optional<TemplateBand> Footer;
  std::vector<DialogField> Dialog;
  std::vector<OutlineRule> Outline;
  std::optional<SheetLayout> Sheet;

  const DialogField* FindDialogField(std::string_view name) const;  // without regard to case
  double ContentWidth() const { return PageWidth - MarginLeft - MarginRight; }
  double FooterHeight() const { return Footer ? Footer->Height : 0.0; }
  // Where bands may go: from the top margin down to the footer.
  double BodyTop() const { return MarginTop; }
  double BodyBottom() const { return PageHeight - MarginBottom - FooterHeight(); }
  const TemplateBand* FindSection(int number) const;  // nullptr when absent
};

NRW_API TReportTemplate LoadReportTemplate(const std::filesystem::path& file);
// `source` names the text in messages (normally the file's path).
NRW_API TReportTemplate ParseReportTemplate(std::string_view json_text, std::string source);

// Gives each default that names a day (RelativeDefault) the date it names on `today`.
NRW_API void ResolveDialogDefaults(TReportTemplate& report_template, TDateTime today);
// Adds the template's dialog fields, with their defaults, to a parameter set.
NRW_API void AddDialogFields(const TReportTemplate& report_template, TnpqPowerParam& params);

}  // namespace nrw::report
