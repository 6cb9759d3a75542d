// SheetLines: the report's laid-out lines as spreadsheet rows, what the .xlsx and .csv outputs
// write. It reads the same pages as the PDF and text outputs, and the template's "sheet" entry
// (report_template.h) says what each text is: every text knows the template object that made
// it (TextRun::Object), so its column is known.
//
//   - A page's header (the bands that show the sheet's name object or a column caption) makes
//     no row, and neither does the footer; the texts of its "header" objects head the sheet. The
//     name's text, its prefix dropped, names the worksheet: a new text begins a new sheet (one per
//     company in this report).
//   - The columns: first the description (the lines' own texts: break lines, totals'
//     captions, notes), then each declared column whose caption the first page header shows
//     over the column's first field. A caption the report moved away from its column (this
//     report's summary by establishment puts "Natureza" over the line texts) heads the
//     description column instead, and its column is left out. Captions are each sheet's first.
//   - Every other band that shows something is one row. A text of an object with an outline
//     entry (below the sheet's name) makes the row a break header, and so does a caption
//     printed without its values in a band that has values (this report's CFOP over its state
//     and rate lines); a row with a description and column values is a total (its caption and
//     values: in this report also the summary's lines, which are printed as totals); column
//     values alone make a detail row; a description alone a note.
//   - Depth, the row's outline level: break headers nest as the PDF's bookmarks do (the
//     template's level, then the text's left position, report/outline.h; a caption without
//     values ranks below every level) and the rows after a header are one deeper. A total whose
//     caption starts where an open header's text starts closes that header and takes its depth,
//     so a collapsed header still shows its total; a group total (the template's
//     "group_totals": this report's "*** Totais no Estado", printed inside the last CFOP of its
//     group) takes that depth too but closes nothing.
//   - A field's text is read as its column's type; a text that does not read as the type (an
//     empty date, a code with letters) stays a text. A number keeps exactly the digits printed.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "nrw/report/page_display.h"
#include "nrw/report/report_template.h"

namespace nrw::report {

enum class RowKind : uint8_t { Heading, Detail, Total, Note };

struct SheetCell {
  uint32_t Column = 0;  // 0: the description
  CellType Type = CellType::Text;
  bool Bold = false;
  std::string Text;                  // as printed
  double Number = 0;                 // Integer and Number
  int Year = 0, Month = 0, Day = 0;  // Date
};

struct SheetRow {
  RowKind Kind = RowKind::Note;
  int Depth = 0;
  std::vector<SheetCell> Cells;  // the non-empty ones, by column
};

// What the outputs do with the rows.
class SheetSink {
 public:
  virtual ~SheetSink() = default;
  // `header`: the texts that state what the report selected (the template's "header"), shown
  // by the page that opens the sheet, the empty ones left out; `captions`: one a column, the
  // description first; the same columns for every sheet.
  virtual void BeginSheet(const std::string& name, const std::vector<std::string>& header,
                          const std::vector<std::string>& captions) = 0;
  virtual void AddRow(const SheetRow& row) = 0;
};

// Reads a text as printed: "1.234,56", "-0,50", "18,00" (no exponent, thousands by '.');
// false for anything else.
bool ReadPrintedNumber(std::string_view text, double& value);
bool ReadPrintedInteger(std::string_view text, double& value);  // "123", "-7"; no leading 0
bool ReadPrintedDate(std::string_view text, int& year, int& month, int& day);  // "dd/mm/yyyy"

class SheetLines {
 public:
  // Exception naming the template when it has no "sheet" entry.
  SheetLines(const TReportTemplate& report_template, SheetSink& sink);

  void AddPage(const PageDisplay& page, int page_count);
  // Ends the run: a report that named no sheet still gets one.
  void Finish();

 private:
  enum class Role : uint8_t { Text, Name, Caption, Field, Footer, Header };
  struct ObjectRole {
    Role Kind = Role::Text;
    uint32_t Index = 0;  // Caption, Field: the declared column
    const TemplateObject* Object = nullptr;
    bool GroupTotals = false;                // some texts of it are group totals:
    std::vector<std::string> GroupPrefixes;  // those that begin so
  };
  struct BandRoles {
    std::vector<ObjectRole> Objects;
    bool HasFields = false;  // some object fills a column
  };
  struct Open {
    int Level;
    float Left;
  };

  static bool SameName(std::string_view a, std::string_view b);
  const ObjectRole& RoleOf(const BandDisplay& band, const TextRun& run) const;
  void ReadHeader(const PageDisplay& page);
  void ChooseColumns();
  void OpenSheet(const std::string& name);
  void AddBand(const PageDisplay& page, const BandDisplay& band);
  const OutlineRule* HeadingRule(const ObjectRole& role, std::string_view text) const;
  int PlaceHeading(int level, float left);
  int PlaceTotal(float left, bool closes);
  static bool IsGroupTotal(const ObjectRole& role, std::string_view text);
  void AddCell(uint32_t column, CellType type, bool bold, std::string_view text);
  std::string_view Resolved(const TextRun& run);

  const TReportTemplate& tmpl_;
  const SheetLayout& layout_;
  SheetSink& sink_;
  std::unordered_map<int, BandRoles> roles_;  // by section
  ObjectRole engine_text_;                    // the engine's own notes
  std::vector<float> first_field_left_;       // by declared column
  std::vector<std::string> outline_objects_;  // the outline entries', folded

  int page_count_ = 0;
  bool columns_chosen_ = false;
  std::vector<uint32_t> sheet_column_;  // by declared column: 0 when left out
  std::string description_caption_;
  std::vector<std::string> first_captions_;  // the first page's, by declared column
  bool sheet_open_ = false;
  std::string sheet_name_;
  std::string page_name_;  // of the page read: found when page_has_name_
  bool page_has_name_ = false;
  std::vector<std::string> page_captions_;  // by declared column; "" when not shown
  std::vector<std::string> page_header_;    // by header object; "" when not shown
  std::vector<float> page_caption_left_;
  std::vector<std::string> captions_;  // of the sheet
  std::vector<Open> open_;             // the open break headers, outermost first
  SheetRow row_;
  std::string resolved_;
  std::string description_;
};

}  // namespace nrw::report
