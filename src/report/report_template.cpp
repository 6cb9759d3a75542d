#include "nrw/report/report_template.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <unordered_set>

#include "nrw/rtl/date_time.h"
#include "nrw/rtl/exceptions.h"
#include "report/name_key.h"

namespace nrw::report {
namespace {

constexpr size_t kMaxTemplateText = 4096;

using json = nlohmann::json;

// Positions are compared with a little slack: templates are written by hand in points.
constexpr double kSlack = 0.01;
// A laid-out text refers to its font by one byte.
constexpr size_t kMaxFonts = 255;
// A laid-out text refers to its outline entry by one byte too.
constexpr size_t kMaxOutlineRules = 255;

// One JSON object of the template being read, with the path that names it in messages.
class Node {
 public:
  Node(const json& value, std::string path, const std::string& source)
      : value_(value), path_(std::move(path)), source_(source) {}

  [[noreturn]] void Fail(std::string_view message) const {
    if (path_.empty()) throw Exception(fmt::format("{}: {}", source_, message));
    throw Exception(fmt::format("{}: {}: {}", source_, path_, message));
  }

  // Rejects keys the format does not know: a misspelt key would otherwise be silently ignored.
  void Allow(std::initializer_list<std::string_view> keys) const {
    for (const auto& [key, unused] : value_.items()) {
      if (std::find(keys.begin(), keys.end(), key) == keys.end()) {
        Fail(fmt::format("chave desconhecida '{}'", key));
      }
    }
  }

  bool Has(std::string_view key) const { return value_.contains(key); }

  double Number(std::string_view key) const {
    const json& v = Required(key);
    if (!v.is_number()) Fail(fmt::format("'{}' deve ser um número", key));
    const double number = v.get<double>();
    if (!std::isfinite(number)) Fail(fmt::format("'{}' deve ser um número", key));
    return number;
  }
  double Number(std::string_view key, double fallback) const {
    return Has(key) ? Number(key) : fallback;
  }
  double Positive(std::string_view key) const {
    const double number = Number(key);
    if (number <= 0) Fail(fmt::format("'{}' deve ser maior que zero", key));
    return number;
  }
  double NonNegative(std::string_view key) const {
    const double number = Number(key);
    if (number < 0) Fail(fmt::format("'{}' não pode ser negativo", key));
    return number;
  }
  double NonNegative(std::string_view key, double fallback) const {
    return Has(key) ? NonNegative(key) : fallback;
  }

  int64_t Integer(std::string_view key) const {
    const json& v = Required(key);
    if (!v.is_number_integer()) Fail(fmt::format("'{}' deve ser um número inteiro", key));
    // The parser keeps integers above INT64_MAX as unsigned; read as int64_t they would wrap.
    if (v.is_number_unsigned() && v.get<uint64_t>() > INT64_MAX) {
      Fail(fmt::format("'{}' passa do maior número inteiro aceito", key));
    }
    return v.get<int64_t>();
  }

  std::string Text(std::string_view key) const {
    const json& v = Required(key);
    if (!v.is_string()) Fail(fmt::format("'{}' deve ser um texto", key));
    // A caption is one line of a band: a text far beyond what a page can show is a broken
    // template, and fitting it would cost the run minutes and gigabytes.
    const auto& text = v.get_ref<const std::string&>();
    if (text.size() > kMaxTemplateText) {
      Fail(fmt::format("'{}' tem {} bytes; um texto do modelo tem no máximo {}", key, text.size(),
                       kMaxTemplateText));
    }
    return text;
  }
  std::string Text(std::string_view key, std::string fallback) const {
    return Has(key) ? Text(key) : std::move(fallback);
  }
  // A list of one text or more, none empty.
  std::vector<std::string> Texts(std::string_view key) const {
    const json& list = Required(key);
    const auto fail = [&] { Fail(fmt::format("'{}' deve ser uma lista de textos", key)); };
    if (!list.is_array() || list.empty()) fail();
    std::vector<std::string> texts;
    for (const json& text : list) {
      if (!text.is_string() || text.get_ref<const std::string&>().empty()) fail();
      texts.push_back(text.get<std::string>());
    }
    return texts;
  }

  bool Boolean(std::string_view key, bool fallback) const {
    if (!Has(key)) return fallback;
    const json& v = value_.at(key);
    if (!v.is_boolean()) Fail(fmt::format("'{}' deve ser verdadeiro ou falso (true/false)", key));
    return v.get<bool>();
  }

  Node Child(std::string_view key) const {
    const json& v = Required(key);
    if (!v.is_object()) Fail(fmt::format("'{}' deve ser um objeto", key));
    return Node(v, Join(std::string(key)), source_);
  }

  // The elements of a list, each an object. An absent optional list is empty.
  std::vector<Node> List(std::string_view key, bool required) const {
    std::vector<Node> nodes;
    if (!Has(key)) {
      if (required) Fail(fmt::format("falta '{}'", key));
      return nodes;
    }
    const json& v = value_.at(key);
    if (!v.is_array()) Fail(fmt::format("'{}' deve ser uma lista", key));
    for (size_t i = 0; i < v.size(); ++i) {
      Node element(v[i], Join(fmt::format("{}[{}]", key, i)), source_);
      if (!v[i].is_object()) element.Fail("deve ser um objeto");
      nodes.push_back(element);
    }
    return nodes;
  }

  const json& Raw(std::string_view key) const { return Required(key); }

 private:
  const json& Required(std::string_view key) const {
    const auto it = value_.find(key);
    if (it == value_.end()) Fail(fmt::format("falta '{}'", key));
    return *it;
  }
  std::string Join(const std::string& child) const {
    return path_.empty() ? child : path_ + "." + child;
  }

  const json& value_;
  std::string path_;
  const std::string& source_;
};

// A page is a sheet of paper: its sides are points within what PDF readers accept (3 to 14400,
// 1/24 inch to 200 inches). A side past them gave page boxes that readers reject or that the
// arithmetic of the layout turns into nonsense.
constexpr double kMinPageSide = 3;
constexpr double kMaxPageSide = 14400;

double PageSide(const Node& page, std::string_view key) {
  const double side = page.Number(key);
  if (side < kMinPageSide || side > kMaxPageSide) {
    page.Fail(fmt::format("'{}' ({:g}) deve ficar entre {:g} e {:g} pontos (200 polegadas)", key,
                          side, kMinPageSide, kMaxPageSide));
  }
  return side;
}

// A margin lies on the page: never negative, never wider than the side it is taken from.
double Margin(const Node& margins, std::string_view key, double side) {
  const double margin = margins.NonNegative(key, 0);
  if (margin >= side) {
    margins.Fail(fmt::format("'{}' ({:g}) não cabe na página ({:g} pontos)", key, margin, side));
  }
  return margin;
}

class TemplateReader {
 public:
  TemplateReader(const json& root, TReportTemplate& result)
      : root_(root, "", result.Source), result_(result) {}

  void Read() {
    root_.Allow({"title", "page", "font", "dialog", "sections", "footer", "outline", "sheet"});
    result_.Title = root_.Text("title");
    ReadPage(root_.Child("page"));
    default_font_ = FontSpec{};
    if (root_.Has("font")) default_font_ = ReadFont(root_.Child("font"), default_font_, true);
    FontIndex(default_font_);  // font 0: the default, also for the engine's own notes
    for (const Node& field : root_.List("dialog", false)) ReadDialogField(field);
    if (root_.Has("footer")) {
      TemplateBand footer = ReadBand(root_.Child("footer"), false);
      if (footer.Height > result_.PageHeight - result_.MarginTop - result_.MarginBottom) {
        root_.Child("footer").Fail(fmt::format("'height' ({}) não cabe na página", footer.Height));
      }
      result_.Footer = std::move(footer);
    }
    const std::vector<Node> sections = root_.List("sections", true);
    for (const Node& section : sections) result_.Sections.push_back(ReadBand(section, true));
    CheckSectionsFit(sections);
    for (const Node& rule : root_.List("outline", false)) ReadOutlineRule(rule);
    if (root_.Has("sheet")) result_.Sheet = ReadSheet(root_.Child("sheet"));
    std::stable_sort(
        result_.Sections.begin(), result_.Sections.end(),
        [](const TemplateBand& a, const TemplateBand& b) { return a.Number < b.Number; });
  }

 private:
  void ReadPage(const Node& page) {
    page.Allow({"width", "height", "margins"});
    result_.PageWidth = PageSide(page, "width");
    result_.PageHeight = PageSide(page, "height");
    const Node margins = page.Child("margins");
    margins.Allow({"left", "top", "right", "bottom"});
    result_.MarginLeft = Margin(margins, "left", result_.PageWidth);
    result_.MarginTop = Margin(margins, "top", result_.PageHeight);
    result_.MarginRight = Margin(margins, "right", result_.PageWidth);
    result_.MarginBottom = Margin(margins, "bottom", result_.PageHeight);
    if (result_.ContentWidth() <= 0) margins.Fail("as margens não deixam largura útil");
    if (result_.PageHeight - result_.MarginTop - result_.MarginBottom <= 0) {
      margins.Fail("as margens não deixam altura útil");
    }
  }

  FontSpec ReadFont(const Node& font, const FontSpec& base, bool allow_family) {
    if (allow_family) {
      font.Allow({"family", "size", "bold"});
      result_.FontFamily = font.Text("family", result_.FontFamily);
      if (result_.FontFamily.empty()) font.Fail("'family' não pode ser vazio");
    } else {
      font.Allow({"size", "bold"});
    }
    FontSpec spec = base;
    if (font.Has("size")) spec.Size = font.Positive("size");
    spec.Bold = font.Boolean("bold", spec.Bold);
    return spec;
  }

  int FontIndex(const FontSpec& spec) { return FontIndex(spec, root_); }
  int FontIndex(const FontSpec& spec, const Node& node) {
    const auto it = std::find(result_.Fonts.begin(), result_.Fonts.end(), spec);
    if (it != result_.Fonts.end()) return static_cast<int>(it - result_.Fonts.begin());
    if (result_.Fonts.size() >= kMaxFonts) {
      node.Fail(fmt::format("mais de {} fontes diferentes", kMaxFonts));
    }
    result_.Fonts.push_back(spec);
    return static_cast<int>(result_.Fonts.size() - 1);
  }

  void ReadDialogField(const Node& node) {
    node.Allow({"name", "caption", "kind", "default", "choices", "format", "help", "appliesWhen"});
    DialogField field;
    field.Name = node.Text("name");
    if (field.Name.empty()) node.Fail("'name' não pode ser vazio");
    if (!dialog_names_.insert(FoldName(field.Name)).second) {
      node.Fail(fmt::format("campo '{}' repetido", field.Name));
    }
    field.Caption = node.Text("caption", field.Name);
    field.Help = node.Text("help", "");
    if (node.Has("appliesWhen")) ReadAppliesWhen(node.Child("appliesWhen"), field);
    const std::string kind = node.Text("kind");
    if (kind == "string") {
      field.Kind = TParamKind::pkString;
      field.Default = Variant(node.Text("default"));
    } else if (kind == "integer") {
      field.Kind = TParamKind::pkInteger;
      const int64_t value = node.Integer("default");
      if (value < INT32_MIN || value > INT32_MAX) node.Fail("'default' passa de 32 bits");
      field.Default = Variant(static_cast<int32_t>(value));
    } else if (kind == "date") {
      field.Kind = TParamKind::pkDate;
      const std::string text = node.Text("default");
      field.RelativeDefault = RelativeDateNamed(text);
      TDateTime date;
      if (!field.RelativeDefault && !TryStrToDate(text, date)) {
        node.Fail(fmt::format("'default' não é uma data nem um dia relativo ({}): '{}'",
                              RelativeDateNames(), text));
      }
      field.Default = Variant(date);
    } else {
      node.Fail(
          fmt::format("'kind' deve ser \"string\", \"integer\" ou \"date\" (não \"{}\")", kind));
    }
    field.Format = ReadDialogFormat(node, field);
    for (const Node& choice : node.List("choices", false)) {
      field.Choices.push_back(ReadDialogChoice(choice, field));
    }
    if (node.Has("choices") && field.Choices.empty()) node.Fail("'choices' não pode ser vazio");
    CheckDefaultIsAChoice(node, field);
    result_.Dialog.push_back(std::move(field));
  }

  // The field whose value decides must come before: the dialog is read in order.
  void ReadAppliesWhen(const Node& node, DialogField& field) const {
    node.Allow({"field", "values"});
    field.AppliesWith = node.Text("field");
    if (!dialog_names_.contains(FoldName(field.AppliesWith)) ||
        FoldName(field.AppliesWith) == FoldName(field.Name)) {
      node.Fail(fmt::format("'field' deve ser um campo anterior do diálogo (não '{}')",
                            field.AppliesWith));
    }
    field.AppliesValues = node.Texts("values");
    if (field.AppliesValues.empty()) node.Fail("'values' não pode ser vazio");
  }

  static DialogFormat ReadDialogFormat(const Node& node, const DialogField& field) {
    if (!node.Has("format")) return DialogFormat::Free;
    if (field.Kind != TParamKind::pkString) node.Fail("'format' é só de campos \"string\"");
    const std::string format = node.Text("format");
    if (format == "selection") return DialogFormat::Selection;
    if (format == "cfop-selection") return DialogFormat::CfopSelection;
    node.Fail(
        fmt::format("'format' deve ser \"selection\" ou \"cfop-selection\" (não \"{}\")", format));
  }

  static DialogChoice ReadDialogChoice(const Node& node, const DialogField& field) {
    node.Allow({"value", "caption"});
    DialogChoice choice;
    if (field.Kind == TParamKind::pkInteger) {
      choice.Value = std::to_string(node.Integer("value"));
    } else if (field.Kind == TParamKind::pkString) {
      choice.Value = node.Text("value");
      if (field.Format == DialogFormat::Selection && !IsCode(choice.Value)) {
        node.Fail(
            fmt::format("'value' de uma seleção deve ser um código (não '{}')", choice.Value));
      }
    } else {
      node.Fail("campos de data não têm 'choices'");
    }
    choice.Caption = node.Text("caption");
    return choice;
  }

  static bool IsCode(const std::string& text) {
    return !text.empty() &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
  }

  static void CheckDefaultIsAChoice(const Node& node, const DialogField& field) {
    if (field.Choices.empty() || field.Format != DialogFormat::Free) return;
    const std::string value = field.Default.AsString();
    const bool listed = std::any_of(field.Choices.begin(), field.Choices.end(),
                                    [&value](const DialogChoice& c) { return c.Value == value; });
    if (!listed) node.Fail(fmt::format("'default' ({}) não está entre as 'choices'", value));
  }

  TemplateBand ReadBand(const Node& node, bool numbered) {
    if (numbered) {
      node.Allow({"number", "height", "font", "objects", "rules", "keepWithNext",
                  "keepWithPrevious", "headingWhenEmpty", "continued", "emphasis", "minFontSize"});
    } else {
      node.Allow({"height", "font", "objects", "rules", "minFontSize"});
    }
    TemplateBand band;
    if (numbered) {
      const int64_t number = node.Integer("number");
      if (number < 1 || number > 9999) node.Fail("'number' deve estar entre 1 e 9999");
      band.Number = static_cast<int>(number);
      if (!section_numbers_.insert(band.Number).second) {
        node.Fail(fmt::format("seção {} repetida", band.Number));
      }
    }
    band.Height = node.Positive("height");
    if (numbered) band.Paging = ReadPaging(node);
    if (node.Has("minFontSize")) band.MinFontSize = node.Positive("minFontSize");
    const FontSpec font =
        node.Has("font") ? ReadFont(node.Child("font"), default_font_, false) : default_font_;
    std::optional<Node> emphasis;
    if (numbered && node.Has("emphasis")) {
      emphasis.emplace(node.Child("emphasis"));
      emphasis->Allow({"font"});
      band.Paging.Emphasis = true;
    }
    for (const Node& object : node.List("objects", false)) {
      band.Objects.push_back(ReadObject(object, band, font));
      TemplateObject& read = band.Objects.back();
      read.EmphasisFont = read.Font;
      read.EmphasisFit = read.Fit;
      if (!emphasis) continue;
      const FontSpec spec =
          ReadFont(emphasis->Child("font"), result_.Fonts[static_cast<size_t>(read.Font)], false);
      read.EmphasisFont = FontIndex(spec, *emphasis);
      read.EmphasisFit = FitChain(*emphasis, read.EmphasisFont, band.MinFontSize);
    }
    for (const Node& rule : node.List("rules", false)) band.Rules.push_back(ReadRule(rule, band));
    CheckHeadingObject(node, band);
    return band;
  }

  static void CheckHeadingObject(const Node& node, const TemplateBand& band) {
    const std::pair<std::string_view, std::string> rules[] = {
        {"headingWhenEmpty", band.Paging.HeadingWhenEmpty},
        {"keepWithPrevious", band.Paging.TotalsObject}};
    for (const auto& rule : rules) {
      const std::string_view key = rule.first;
      const std::string& name = rule.second;
      if (name.empty()) continue;
      const bool found = std::any_of(band.Objects.begin(), band.Objects.end(),
                                     [&name](const TemplateObject& o) { return o.Name == name; });
      if (!found) node.Fail(fmt::format("'{}': a seção não tem o objeto '{}'", key, name));
    }
  }

  static void ReadKeepWithPrevious(const Node& node, BandPaging& paging) {
    if (!node.Has("keepWithPrevious") || node.Raw("keepWithPrevious").is_boolean()) {
      paging.KeepWithPrevious = node.Boolean("keepWithPrevious", false);
      return;
    }
    const Node rule = node.Child("keepWithPrevious");
    rule.Allow({"object", "startsWith"});
    paging.KeepWithPrevious = true;
    paging.TotalsObject = rule.Text("object");
    paging.TotalsPrefixes = rule.Texts("startsWith");
  }

  static BandPaging ReadPaging(const Node& node) {
    BandPaging paging;
    paging.KeepWithNext = node.Boolean("keepWithNext", false);
    ReadKeepWithPrevious(node, paging);
    paging.HeadingWhenEmpty = node.Text("headingWhenEmpty", "");
    if (!node.Has("continued")) return paging;
    const Node continued = node.Child("continued");
    continued.Allow({"texts", "suffix"});
    if (continued.Has("texts")) paging.Continued = continued.Texts("texts");
    paging.ContinuedSuffix = continued.Text("suffix");
    if (paging.ContinuedSuffix.empty()) continued.Fail("'suffix' não pode ser vazio");
    return paging;
  }

  // The fonts an object may shrink to, in half points from its own size down to the band's
  // minimum; shared by the objects of the same font and minimum.
  int FitChain(const Node& node, int font, double min_size) {
    const FontSpec spec = result_.Fonts[static_cast<size_t>(font)];
    if (min_size <= 0 || min_size >= spec.Size) return 0;
    const auto key = std::make_pair(font, min_size);
    if (const auto found = fit_chains_.find(key); found != fit_chains_.end()) return found->second;
    std::vector<uint8_t> chain;
    for (double size = std::ceil(spec.Size * 2 - 1) / 2; size >= min_size - kSlack; size -= 0.5) {
      chain.push_back(static_cast<uint8_t>(FontIndex(FontSpec{size, spec.Bold}, node)));
    }
    if (chain.empty()) return 0;
    result_.FitChains.push_back(std::move(chain));
    const int index = static_cast<int>(result_.FitChains.size());
    fit_chains_[key] = index;
    return index;
  }

  TemplateObject ReadObject(const Node& node, const TemplateBand& band, const FontSpec& font) {
    node.Allow({"type", "name", "caption", "param", "left", "top", "width", "layout", "shown",
                "align", "font", "keepRight"});
    TemplateObject object;
    const std::string type = node.Text("type");
    if (type == "label") {
      object.Kind = ObjectKind::Label;
      object.Caption = node.Text("caption");
      if (node.Has("param")) node.Fail("'param' é só de campos (\"type\": \"field\")");
    } else if (type == "field") {
      object.Kind = ObjectKind::Field;
      object.Param = node.Text("param");
      if (object.Param.empty()) node.Fail("'param' não pode ser vazio");
      if (node.Has("caption")) node.Fail("'caption' é só de rótulos (\"type\": \"label\")");
    } else {
      node.Fail(fmt::format("'type' deve ser \"label\" ou \"field\" (não \"{}\")", type));
    }
    object.Name = node.Text("name", "");
    if (!object.Name.empty() && !object_names_.insert(FoldName(object.Name)).second) {
      node.Fail(fmt::format("nome '{}' repetido", object.Name));
    }
    object.Left = node.NonNegative("left");
    object.Width = node.Positive("width");
    object.Top = node.NonNegative("top", 0);
    if (object.Top >= band.Height) {
      node.Fail(fmt::format("'top' ({}) passa da altura da seção ({})", object.Top, band.Height));
    }
    if (object.Left + object.Width > result_.ContentWidth() + kSlack) {
      node.Fail(fmt::format("'left' + 'width' ({}) passa da largura útil da página ({})",
                            object.Left + object.Width, result_.ContentWidth()));
    }
    if (node.Has("layout")) {
      const int64_t layout = node.Integer("layout");
      if (layout != 0 && layout != 1) node.Fail("'layout' deve ser 0 ou 1");
      object.Layout = static_cast<uint8_t>(layout);
    }
    object.Shown = node.Boolean("shown", true);
    object.KeepRight = node.Boolean("keepRight", false);
    object.Align = ReadAlign(node);
    const FontSpec spec = node.Has("font") ? ReadFont(node.Child("font"), font, false) : font;
    object.Font = FontIndex(spec);
    object.Fit = FitChain(node, object.Font, band.MinFontSize);
    return object;
  }

  static TextAlign ReadAlign(const Node& node) {
    const std::string align = node.Text("align", "left");
    if (align == "left") return TextAlign::Left;
    if (align == "center") return TextAlign::Center;
    if (align == "right") return TextAlign::Right;
    node.Fail(
        fmt::format("'align' deve ser \"left\", \"center\" ou \"right\" (não \"{}\")", align));
  }

  TemplateRule ReadRule(const Node& node, const TemplateBand& band) {
    node.Allow({"left", "top", "width", "thickness"});
    TemplateRule rule;
    rule.Left = node.NonNegative("left", 0);
    rule.Top = node.NonNegative("top", 0);
    rule.Width = node.Positive("width");
    if (node.Has("thickness")) rule.Thickness = node.Positive("thickness");
    if (rule.Top > band.Height + kSlack) {
      node.Fail(fmt::format("'top' ({}) passa da altura da seção ({})", rule.Top, band.Height));
    }
    if (rule.Left + rule.Width > result_.ContentWidth() + kSlack) {
      node.Fail(fmt::format("'left' + 'width' ({}) passa da largura útil da página ({})",
                            rule.Left + rule.Width, result_.ContentWidth()));
    }
    return rule;
  }

  void ReadOutlineRule(const Node& node) {
    node.Allow({"object", "level", "prefix"});
    OutlineRule rule;
    rule.Object = node.Text("object");
    const int64_t level = node.Integer("level");
    if (level < 1 || level > 9) node.Fail("'level' deve estar entre 1 e 9");
    rule.Level = static_cast<int>(level);
    rule.Prefix = node.Text("prefix", "");
    if (result_.Outline.size() >= kMaxOutlineRules) {
      node.Fail(fmt::format("mais de {} entradas em 'outline'", kMaxOutlineRules));
    }
    TemplateObject* object = FindObject(rule.Object);
    if (object == nullptr) node.Fail(fmt::format("o objeto '{}' não existe", rule.Object));
    result_.Outline.push_back(std::move(rule));
    if (object->Outline == 0) object->Outline = static_cast<uint8_t>(result_.Outline.size());
  }

  SheetLayout ReadSheet(const Node& node) {
    node.Allow({"name", "header", "description", "columns", "group_totals"});
    SheetLayout sheet;
    if (node.Has("header")) {
      const json& list = node.Raw("header");
      if (!list.is_array()) node.Fail("'header' deve ser uma lista de nomes");
      for (const json& object : list) {
        if (!object.is_string()) node.Fail("'header' deve ser uma lista de nomes");
        const std::string name = object.get<std::string>();
        if (FindObject(name) == nullptr) node.Fail(fmt::format("o objeto '{}' não existe", name));
        sheet.Header.push_back(name);
      }
    }
    const Node name = node.Child("name");
    name.Allow({"object", "prefix", "caption"});
    sheet.NameObject = ObjectName(name, "object");
    sheet.NamePrefix = name.Text("prefix", "");
    sheet.NameCaption = name.Text("caption");
    sheet.Description = node.Text("description");
    std::unordered_set<std::string> fields;
    for (const Node& column : node.List("columns", false)) {
      sheet.Columns.push_back(ReadSheetColumn(column, fields));
    }
    for (const Node& total : node.List("group_totals", false)) {
      total.Allow({"object", "prefix"});
      sheet.GroupTotals.push_back({ObjectName(total, "object"), total.Text("prefix", "")});
    }
    return sheet;
  }

  SheetColumn ReadSheetColumn(const Node& node, std::unordered_set<std::string>& fields) {
    node.Allow({"caption", "fields", "type"});
    SheetColumn column;
    column.Caption = ObjectName(node, "caption");
    const json& list = node.Raw("fields");
    if (!list.is_array() || list.empty()) node.Fail("'fields' deve ser uma lista de nomes");
    for (const json& field : list) {
      if (!field.is_string()) node.Fail("'fields' deve ser uma lista de nomes");
      const std::string object = field.get<std::string>();
      if (FindObject(object) == nullptr) node.Fail(fmt::format("o objeto '{}' não existe", object));
      if (!fields.insert(FoldName(object)).second) {
        node.Fail(fmt::format("o objeto '{}' já está em outra coluna", object));
      }
      column.Fields.push_back(object);
    }
    const std::string type = node.Text("type", "text");
    if (type == "text") {
      column.Type = CellType::Text;
    } else if (type == "integer") {
      column.Type = CellType::Integer;
    } else if (type == "number") {
      column.Type = CellType::Number;
    } else if (type == "date") {
      column.Type = CellType::Date;
    } else {
      node.Fail(fmt::format(
          "'type' deve ser \"text\", \"integer\", \"number\" ou \"date\" (não \"{}\")", type));
    }
    return column;
  }

  // The name of an object of the template, under `key`.
  std::string ObjectName(const Node& node, std::string_view key) {
    std::string name = node.Text(key);
    if (FindObject(name) == nullptr) node.Fail(fmt::format("o objeto '{}' não existe", name));
    return name;
  }

  TemplateObject* FindObject(const std::string& name) {
    const std::string key = FoldName(name);
    const auto in_band = [&key](TemplateBand& band) -> TemplateObject* {
      for (TemplateObject& object : band.Objects) {
        if (!object.Name.empty() && FoldName(object.Name) == key) return &object;
      }
      return nullptr;
    };
    for (TemplateBand& band : result_.Sections) {
      if (TemplateObject* object = in_band(band)) return object;
    }
    return result_.Footer ? in_band(*result_.Footer) : nullptr;
  }

  // Every section must fit on a fresh page under the page header, or it could never print.
  void CheckSectionsFit(const std::vector<Node>& nodes) const {
    const double body = result_.BodyBottom() - result_.BodyTop();
    const TemplateBand* header = result_.FindSection(1);
    for (size_t i = 0; i < nodes.size(); ++i) {
      const TemplateBand& band = result_.Sections[i];
      const double needed =
          band.Height + (band.Number == 1 || header == nullptr ? 0 : header->Height);
      if (needed > body + kSlack) {
        nodes[i].Fail(fmt::format("'height' ({}) não cabe na página (altura útil {}{})",
                                  band.Height, body,
                                  band.Number == 1 ? "" : " com o cabeçalho da seção 1"));
      }
    }
  }

  Node root_;
  TReportTemplate& result_;
  FontSpec default_font_;
  std::unordered_set<int> section_numbers_;
  std::unordered_set<std::string> object_names_;
  std::unordered_set<std::string> dialog_names_;
  std::map<std::pair<int, double>, int> fit_chains_;
};

}  // namespace

const TemplateBand* TReportTemplate::FindSection(int number) const {
  for (const TemplateBand& band : Sections) {
    if (band.Number == number) return &band;
  }
  return nullptr;
}

const DialogField* TReportTemplate::FindDialogField(std::string_view name) const {
  const std::string folded = FoldName(name);
  for (const DialogField& field : Dialog) {
    if (FoldName(field.Name) == folded) return &field;
  }
  return nullptr;
}

TReportTemplate ParseReportTemplate(std::string_view json_text, std::string source) {
  TReportTemplate result;
  result.Source = std::move(source);
  json root;
  try {
    root = json::parse(json_text.begin(), json_text.end());
  } catch (const json::parse_error& error) {
    throw Exception(fmt::format("{}: JSON inválido perto do caractere {}", result.Source,
                                static_cast<unsigned long long>(error.byte)));
  } catch (const json::out_of_range&) {
    // A number beyond a double's range ("1e999") stops the parser with this error instead.
    throw Exception(
        fmt::format("{}: JSON inválido: número fora do intervalo representável", result.Source));
  }
  if (!root.is_object()) throw Exception(fmt::format("{}: deve ser um objeto JSON", result.Source));
  TemplateReader(root, result).Read();
  return result;
}

TReportTemplate LoadReportTemplate(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    throw Exception(fmt::format("{}: não foi possível abrir o modelo de relatório", file.string()));
  }
  std::ostringstream text;
  text << in.rdbuf();
  return ParseReportTemplate(text.str(), file.string());
}

void ResolveDialogDefaults(TReportTemplate& report_template, TDateTime today) {
  for (DialogField& field : report_template.Dialog) {
    if (field.RelativeDefault) {
      field.Default = Variant(ResolveRelativeDate(*field.RelativeDefault, today));
    }
  }
}

void AddDialogFields(const TReportTemplate& report_template, TnpqPowerParam& params) {
  for (const DialogField& field : report_template.Dialog) {
    params.Add(field.Name, field.Kind, field.Default);
  }
}

}  // namespace nrw::report
