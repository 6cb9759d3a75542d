#include "totals_checker.h"

#include <fmt/format.h>

#include <algorithm>
#include <optional>
#include <set>
#include <tuple>

#include "nrw/rtl/date_time.h"
#include "nrw/rtl/number_format.h"
#include "nrw/rtl/string_conv.h"
#include "nrw/rtl/text.h"

namespace nrw::plugin {
namespace {

// ---------------------------------------------------------------------------------------------
// Amounts as printed: "#,##0.00" in the host's format, whole cents.

std::optional<int64_t> ParseCents(const std::string& text) {
  std::string digits;
  bool negative = false;
  for (const char c : text) {
    if (c == '-') {
      negative = true;
    } else if (c >= '0' && c <= '9') {
      digits += c;
    } else if (c != '.' && c != ',') {
      return std::nullopt;
    }
  }
  if (digits.size() < 3 || text.size() < 4 || text[text.size() - 3] != ',') return std::nullopt;
  const int64_t value = std::stoll(digits);
  return negative ? -value : value;
}

std::string FormatCents(int64_t cents) {
  return FormatFloat("#,##0.00", static_cast<double>(cents) / 100);
}

std::string FormatAmounts(const Cents& c) {
  return FormatCents(c[0]) + "|" + FormatCents(c[1]) + "|" + FormatCents(c[2]);
}

// ---------------------------------------------------------------------------------------------
// The book's tax lines, with the share of the accounting value each carries, all in SQL.

struct TaxLine {
  int64_t company = 0;
  char mov = 0;
  int64_t estab = 0;
  int64_t chave = 0;
  int64_t cfop = 0;
  int64_t op = 0;
  std::string uf;
  double rate = 0;
  Cents amounts{};  // the share of the accounting value, base, tax value
};

// `kind`: the tax kind the run read (0: every kind); `by_base`: a summary folding its codes into
// their base codes, whose rows hold a document's lines of every code of a base.
std::string TaxLinesSql(IConnection& book, int64_t kind, bool by_base) {
  const std::string of_kind = kind == 0 ? "" : fmt::format("\n  and I.TIPOIMPOSTO = {}", kind);
  const auto movement = [&of_kind](const char* origem, const char* suffix) {
    return fmt::format(
        "select D.CODIGOEMPRESA EMP, '{0}' ORIGEM, D.CODIGOESTAB ESTAB, D.CHAVELCTOFIS{1} CHAVE,\n"
        "  I.CODIGOCFOP CFOP, I.CODIGOOPERACAOFIS OP, coalesce(I.TIPOIMPOSTO, 0) TIPO,\n"
        "  I.ALIQIMPOSTO ALIQ,\n"
        "  coalesce(P.SIGLAESTADO, '') UF,\n"
        "  cast(round(coalesce(I.VALORCONTABIL, 0) * 100) as bigint) VC,\n"
        "  cast(round(coalesce(I.BASEIMPOSTO, 0) * 100) as bigint) BC,\n"
        "  cast(round(coalesce(I.VALORIMPOSTO, 0) * 100) as bigint) VI\n"
        "from LCTOFIS{1} D\n"
        "join LCTOFIS{1}IMPOSTO I on I.CODIGOEMPRESA = D.CODIGOEMPRESA\n"
        "  and I.CHAVELCTOFIS{1} = D.CHAVELCTOFIS{1}\n"
        "left join PESSOA P on P.CODIGOEMPRESA = D.CODIGOEMPRESA\n"
        "  and P.CODIGOPESSOA = D.CODIGOPESSOA\n"
        "where D.DATALCTOFIS between {2} and {3}{4}",
        origem, suffix, "{p1}", "{p2}", of_kind);
  };
  // A document's lines in one movement, CFOP (or base code) and operation: the lowest kind
  // among them carries the value, by its bases when one of its lines has a base, otherwise by
  // its accounting values; the other kinds' lines carry nothing.
  const std::string group = by_base
                                ? "EMP, ORIGEM, CHAVE, case when CFOP >= 10000 then CFOP / 1000 "
                                  "else CFOP end, OP"
                                : "EMP, ORIGEM, CHAVE, CFOP, OP";
  std::string sql = fmt::format(
      "with T as (\n{0}\nunion all\n{1}\n),\n"
      "A as (select T.*, min(TIPO) over (partition by {2}) PORTADOR from T),\n"
      "B as (select A.*,\n"
      "    max(case when BC <> 0 and TIPO = PORTADOR then 1 else 0 end)\n"
      "      over (partition by {2}) TEMBASE\n"
      "  from A)\n"
      "select EMP, ORIGEM, ESTAB, CHAVE, CFOP, OP, UF, ALIQ,\n"
      "  case when TIPO <> PORTADOR then 0 when TEMBASE = 1 then BC else VC end, BC, VI\n"
      "from B",
      movement("A", "ENT"), movement("B", "SAI"), group);
  for (const auto& [mark, n] : {std::pair{"{p1}", 1}, std::pair{"{p2}", 2}}) {
    for (size_t at; (at = sql.find(mark)) != std::string::npos;) {
      sql.replace(at, std::string_view(mark).size(), book.Placeholder(n));
    }
  }
  return sql;
}

TDateTime DialogDate(const std::map<std::string, std::string>& dialog, const std::string& name,
                     TDateTime fallback) {
  const auto found = dialog.find(name);
  return found == dialog.end() ? fallback : StrToDateDef(found->second, fallback);
}

std::vector<TaxLine> LoadTaxLines(IConnection& book, const TotalsRun& run, int64_t kind,
                                  bool by_base) {
  const auto statement = book.Prepare(TaxLinesSql(book, kind, by_base));
  statement->Bind(0, Variant(DialogDate(run.dialog, "pDataInicial", TDateTime(0))));
  statement->Bind(1, Variant(DialogDate(run.dialog, "pDataFinal", TDateTime(0))));
  std::vector<TaxLine> lines;
  while (statement->Step()) {
    TaxLine l;
    l.company = statement->ColumnInt64(0);
    l.mov = statement->ColumnText(1).at(0);
    l.estab = statement->ColumnInt64(2);
    l.chave = statement->ColumnInt64(3);
    l.cfop = statement->ColumnInt64(4);
    l.op = statement->ColumnInt64(5);
    l.uf = std::string(statement->ColumnText(6));
    l.rate = statement->ColumnDouble(7);
    l.amounts = {statement->ColumnInt64(8), statement->ColumnInt64(9), statement->ColumnInt64(10)};
    lines.push_back(std::move(l));
  }
  return lines;
}

// ---------------------------------------------------------------------------------------------
// The dialog's settings, as the report reads them.

struct Settings {
  bool detailed = true;
  int quebra = 1;
  bool multi = true;
  int64_t single_estab = 0;
  bool op_break = false;
  bool per_state = false;
  int tipo_total = 0;
  std::set<char> movs;
  int64_t kind = 1;  // pImposto, the template's default: ICMS
};

Settings ReadSettings(const std::map<std::string, std::string>& dialog) {
  const auto text = [&](const char* name) {
    const auto found = dialog.find(name);
    return found == dialog.end() ? std::string() : found->second;
  };
  Settings s;
  const int modelo = StrToIntDef(text("pModelo"), 1);
  s.detailed = modelo == 1;
  s.quebra = StrToIntDef(text("pQuebra"), 1);
  s.single_estab = StrToIntDef(text("pCodigoEstab"), 0);
  s.multi = s.single_estab == 0;
  if (!s.multi && modelo == 2) s.quebra = 2;
  if (!s.multi && modelo == 1) s.quebra = 1;
  s.op_break = StrToIntDef(text("pQuebraInicialPorOperacao"), 0) == 1;
  s.per_state = modelo == 2 && StrToIntDef(text("pDetalharNoEstado"), 0) == 1;
  s.tipo_total = StrToIntDef(text("pTipoTotal"), 0);
  if (dialog.count("pImposto")) s.kind = StrToIntDef(text("pImposto"), 1);
  const std::string movimento = dialog.count("pTipoMovimento") ? text("pTipoMovimento") : "1,2";
  const bool entradas = movimento.find('1') != std::string::npos;
  const bool saidas = movimento.find('2') != std::string::npos;
  if (entradas || !saidas) s.movs.insert('A');
  if (saidas || !entradas) s.movs.insert('B');
  return s;
}

// ---------------------------------------------------------------------------------------------
// What a printed line stands for.

enum class CfopMatch { Any, Exact, Base, Digits };

int64_t BaseOf(int64_t cfop) {
  return cfop >= 10000 ? cfop / 1000 : cfop;
}

char FirstDigit(int64_t cfop) {
  return std::to_string(cfop).at(0);
}

struct Scope {
  size_t company = 0;
  char mov = 0;
  std::optional<int64_t> op, estab, chave;
  CfopMatch cfop_match = CfopMatch::Any;
  int64_t cfop = 0;
  std::string digits;
  std::optional<std::string> uf;
  std::optional<std::string> rate;  // as printed, with rate_mask
  std::string rate_mask;
  bool totalization = false;  // a grouping mode 2 "999" line, or what sums such lines

  bool MatchesCfop(int64_t code) const {
    switch (cfop_match) {
      case CfopMatch::Any:
        return true;
      case CfopMatch::Exact:
        return code == cfop;
      case CfopMatch::Base:
        return BaseOf(code) == cfop;
      case CfopMatch::Digits:
        return digits.find(FirstDigit(code)) != std::string::npos;
    }
    return false;
  }

  bool Matches(const TaxLine& l, const std::vector<int>& companies) const {
    return companies.at(company) == l.company && (mov == 0 || mov == l.mov) &&
           (!op || *op == l.op) && (!estab || *estab == l.estab) && (!chave || *chave == l.chave) &&
           MatchesCfop(l.cfop) && (!uf || *uf == l.uf) &&
           (!rate || *rate == FormatFloat(rate_mask, l.rate));
  }

  // Whether the tax lines of `inner` are all among this scope's.
  bool Contains(const Scope& inner) const {
    const auto same = [](const auto& outer, const auto& in) { return !outer || outer == in; };
    if (company != inner.company || (mov != 0 && mov != inner.mov)) return false;
    if (!same(op, inner.op) || !same(estab, inner.estab) || !same(chave, inner.chave) ||
        !same(uf, inner.uf) || !same(rate, inner.rate)) {
      return false;
    }
    switch (inner.cfop_match) {
      case CfopMatch::Exact:
        return MatchesCfop(inner.cfop);
      case CfopMatch::Base:
        return cfop_match == CfopMatch::Any ||
               (cfop_match == CfopMatch::Base && cfop == inner.cfop) ||
               (cfop_match == CfopMatch::Digits && MatchesCfop(inner.cfop));
      default:
        return cfop_match == CfopMatch::Any;
    }
  }

  std::string Key(bool with_estab) const {
    std::string key = fmt::format("empresa {} mov {}", company, mov == 0 ? '*' : mov);
    if (op) key += fmt::format(" op {}", *op);
    if (estab && with_estab) key += fmt::format(" estab {}", *estab);
    if (chave) key += fmt::format(" chave {}", *chave);
    switch (cfop_match) {
      case CfopMatch::Exact:
        key += fmt::format(" cfop {}", cfop);
        break;
      case CfopMatch::Base:
        key += fmt::format(" base {}", cfop);
        break;
      case CfopMatch::Digits:
        key += " digitos " + digits;
        break;
      case CfopMatch::Any:
        break;
    }
    if (uf) key += " uf " + *uf;
    if (rate) key += " aliq " + *rate;
    if (totalization) key += " totalizacao";
    return key;
  }
};

enum class Kind {
  Caption,
  Finest,
  Totalization,
  StateTotal,
  GroupTotal,
  SubTotal,
  MainTotal,
  OpTotal,
  PeriodTotal
};

struct PrintedLine {
  Kind kind = Kind::Caption;
  Scope scope;
  Cents amounts{};
  std::string text;
  size_t index = 0;
};

// The lines a total sums start after the last line of one of these kinds.
bool ResetsWindowOf(Kind total, Kind line, const Settings& s) {
  switch (total) {
    case Kind::PeriodTotal:
      return line == Kind::PeriodTotal;
    case Kind::OpTotal:
      return line == Kind::OpTotal || line == Kind::PeriodTotal;
    case Kind::MainTotal:
      return line == Kind::MainTotal || line == Kind::OpTotal || line == Kind::PeriodTotal;
    case Kind::GroupTotal:
      return line == Kind::GroupTotal || line == Kind::OpTotal || line == Kind::PeriodTotal ||
             (s.quebra == 2 && line == Kind::MainTotal);
    case Kind::SubTotal:
      return line == Kind::SubTotal || line == Kind::MainTotal || line == Kind::OpTotal ||
             line == Kind::PeriodTotal;
    case Kind::StateTotal:
      return line != Kind::Finest && line != Kind::Totalization;
    default:
      return false;
  }
}

// "5.102.001" -> 5102001; nullopt when the text is not a code in display form.
std::optional<int64_t> ParseDisplayCfop(std::string_view text) {
  std::string digits;
  for (const char c : text) {
    if (c >= '0' && c <= '9') {
      digits += c;
    } else if (c != '.') {
      return std::nullopt;
    }
  }
  if (digits.size() != 4 && digits.size() != 7) return std::nullopt;
  return std::stoll(digits);
}

std::optional<int64_t> ParseInteger(std::string_view text) {
  int64_t value = 0;
  if (!TryStrToInt64(std::string(text), value)) return std::nullopt;
  return value;
}

// The text before the first two blanks (codes print that way before their descriptions).
std::string_view Head(std::string_view text) {
  return text.substr(0, text.find("  "));
}

std::string_view Tail(std::string_view text) {
  const size_t at = text.find("  ");
  return at == std::string_view::npos ? std::string_view() : text.substr(at + 2);
}

// ---------------------------------------------------------------------------------------------
// Reading the call log.

class LineReader {
 public:
  LineReader(const Settings& settings, std::vector<std::string>& failures)
      : s_(settings), failures_(failures) {}

  std::vector<PrintedLine> Read(const std::vector<nlohmann::json>& trace) {
    std::map<std::string, std::string> params;
    for (const auto& call : trace) {
      const std::string op = call.at("op");
      if (op == "param") {
        const std::string name = call.at("name");
        params[name] = call.at("value");
        if (name == "RTipo" && !params[name].empty()) {
          mov_ = params[name] == " - Entrada" ? 'A' : 'B';
        }
      } else if (op == "progress") {
        ++company_;
        ResetBreaks();
      } else if (op == "print") {
        const int section = call.at("section");
        const auto p = [&](const char* name) { return params[name]; };
        if (section == 8) {
          BreakLine(p("RQuebra"));
        } else if (section == 9) {
          DetailLine(p("RChaveLctoFis"), p("RCodigoCFOP"), p("RAliqImposto"),
                     {p("RValorContabil"), p("RBaseImposto"), p("RValorImposto")});
        } else if (section == 10) {
          TotalLine(p("RTotal"), {p("RValorContabil"), p("RBaseImposto"), p("RValorImposto")});
        }
      }
    }
    return std::move(lines_);
  }

 private:
  using Texts = std::array<std::string, 3>;

  void ResetBreaks() {
    mov_ = 0;
    op_.reset();
    main_estab_.reset();
    main_cfop_.reset();
    sub_estab_.reset();
    main_totalization_ = false;
  }

  void Fail(const std::string& what, const std::string& text) {
    failures_.push_back(fmt::format("empresa #{}: {}: '{}'", company_, what, text));
  }

  Scope Base() const {
    Scope scope;
    scope.company = company_;
    scope.mov = mov_;
    if (s_.op_break) scope.op = op_;
    if (!s_.multi) scope.estab = s_.single_estab;
    return scope;
  }

  void SetCfop(Scope& scope, int64_t code) const {
    scope.cfop = code;
    scope.cfop_match = !s_.detailed && s_.tipo_total == 1 ? CfopMatch::Base : CfopMatch::Exact;
  }

  void BreakLine(const std::string& text) {
    if (text.empty()) return;
    if (text == "- Entradas" || text == "- Saídas") {
      ResetBreaks();
      mov_ = text == "- Entradas" ? 'A' : 'B';
    } else if (text.starts_with("Operação ")) {
      const std::string_view rest = std::string_view(text).substr(std::string("Operação ").size());
      op_ = ParseInteger(rest.substr(0, rest.find(' ')));
      main_estab_.reset();
      main_cfop_.reset();
    } else if (text.starts_with("Filial: ")) {
      main_estab_ = ParseInteger(Head(std::string_view(text).substr(8)));
    } else if (text.starts_with("Natureza: ")) {
      const std::string_view rest = std::string_view(text).substr(10);
      const auto code = ParseDisplayCfop(Head(rest));
      if (!code) Fail("código de CFOP ilegível", text);
      if (s_.detailed && s_.quebra == 2) {
        sub_cfop_ = code;
      } else {
        main_cfop_ = code;
        main_totalization_ = Tail(rest) == "*** Totalização";
      }
    } else if (s_.detailed && ParseInteger(Head(text))) {
      sub_estab_ = ParseInteger(Head(text));
    } else {
      Fail("linha de quebra desconhecida", text);
    }
  }

  std::optional<Cents> Amounts(const Texts& texts, const std::string& line) {
    Cents cents{};
    for (size_t i = 0; i < 3; ++i) {
      const auto c = ParseCents(texts[i]);
      if (!c) {
        Fail("valor ilegível '" + texts[i] + "'", line);
        return std::nullopt;
      }
      cents[i] = *c;
    }
    return cents;
  }

  void Add(Kind kind, Scope scope, const Cents& amounts, const std::string& text) {
    lines_.push_back({kind, std::move(scope), amounts, text, lines_.size()});
  }

  std::optional<int64_t> DetailEstab() const {
    if (!s_.multi) return s_.single_estab;
    return s_.quebra == 2 ? main_estab_ : sub_estab_;
  }

  void DetailLine(const std::string& chave, const std::string& cfop, const std::string& rate,
                  const Texts& texts) {
    const std::string text = "detalhe " + chave + " " + cfop + " " + rate;
    const auto amounts = Amounts(texts, text);
    const auto code = ParseDisplayCfop(cfop);
    if (!amounts || !code) return;
    Scope scope = Base();
    scope.estab = DetailEstab();
    scope.chave = ParseInteger(chave);
    scope.cfop_match = CfopMatch::Exact;
    scope.cfop = *code;
    scope.rate = rate;
    scope.rate_mask = "#,##0.00";
    Add(Kind::Finest, std::move(scope), *amounts, text);
  }

  void TotalLine(const std::string& caption, const Texts& texts) {
    if (texts[0].empty() && texts[1].empty() && texts[2].empty()) {
      Caption(caption);
      return;
    }
    const auto amounts = Amounts(texts, caption);
    if (!amounts) return;
    Scope scope = Base();
    const std::string_view c = caption;
    if (c == "*** Total") {
      scope = state_caption_;
      Add(Kind::StateTotal, scope, *amounts, caption);
    } else if (c.starts_with("*** Totais ")) {
      scope.digits = c == "*** Totais no Estado"        ? "15"
                     : c == "*** Totais Outros Estados" ? "26"
                                                        : "37";
      scope.cfop_match = CfopMatch::Digits;
      if (s_.quebra == 2) scope.estab = main_estab_ ? main_estab_ : scope.estab;
      Add(Kind::GroupTotal, std::move(scope), *amounts, caption);
    } else if (c.starts_with("Total de Entradas") || c.starts_with("Total de Saídas") ||
               c.starts_with("Total do Período")) {
      scope.op.reset();
      Add(Kind::PeriodTotal, std::move(scope), *amounts, caption);
    } else if (c.starts_with("Total Operação ")) {
      Add(Kind::OpTotal, std::move(scope), *amounts, caption);
    } else if (c.starts_with("Total Filial: ")) {
      scope.estab = main_estab_;
      Add(Kind::MainTotal, std::move(scope), *amounts, caption);
    } else if (c.starts_with("Total Natureza: ")) {
      const auto code = ParseDisplayCfop(Head(c.substr(16)));
      if (!code) return Fail("código de CFOP ilegível", caption);
      SetCfop(scope, *code);
      if (s_.detailed && s_.quebra == 2) {
        scope.estab = main_estab_;
        Add(Kind::SubTotal, std::move(scope), *amounts, caption);
      } else {
        if (main_totalization_) {
          scope.cfop_match = CfopMatch::Base;
          scope.totalization = true;
        }
        Add(Kind::MainTotal, std::move(scope), *amounts, caption);
      }
    } else if (s_.detailed && c.starts_with("Total ") && ParseInteger(Head(c.substr(6)))) {
      scope.estab = ParseInteger(Head(c.substr(6)));
      if (main_cfop_) SetCfop(scope, *main_cfop_);
      Add(Kind::SubTotal, std::move(scope), *amounts, caption);
    } else if (!s_.detailed && IsStateLine(c)) {
      scope = state_caption_;
      scope.uf = std::string(c.substr(0, c.find(" (")));
      scope.rate = std::string(c.substr(c.find(" (") + 2, c.size() - c.find(" (") - 4));
      scope.rate_mask = "#0.00";
      Add(scope.totalization ? Kind::Totalization : Kind::Finest, std::move(scope), *amounts,
          caption);
    } else if (!s_.detailed) {
      auto row = RowScope(caption);
      if (!row) return;
      Add(row->totalization ? Kind::Totalization : Kind::Finest, std::move(*row), *amounts,
          caption);
    } else {
      Fail("linha de total desconhecida", caption);
    }
  }

  static bool IsStateLine(std::string_view c) {
    return c.size() > 4 && c.ends_with("%)") && c.find(" (") != std::string_view::npos &&
           c.find("  ") == std::string_view::npos;
  }

  // A line of the summary layout: a CFOP under an establishment, or an establishment under a
  // CFOP.
  std::optional<Scope> RowScope(const std::string& caption) {
    Scope scope = Base();
    if (s_.quebra == 2) {
      const auto code = ParseDisplayCfop(Head(caption));
      if (!code) {
        Fail("código de CFOP ilegível", caption);
        return std::nullopt;
      }
      if (s_.multi) scope.estab = main_estab_;
      SetCfop(scope, *code);
      if (Tail(caption) == "*** Totalização") {
        scope.cfop_match = CfopMatch::Base;
        scope.totalization = true;
      }
    } else {
      scope.estab = ParseInteger(Head(caption));
      if (!scope.estab || !main_cfop_) {
        Fail("linha de filial ilegível", caption);
        return std::nullopt;
      }
      SetCfop(scope, *main_cfop_);
      if (main_totalization_) {
        scope.cfop_match = CfopMatch::Base;
        scope.totalization = true;
      }
    }
    return scope;
  }

  void Caption(const std::string& caption) {
    auto row = RowScope(caption);
    if (!row) return;
    state_caption_ = *row;
    Add(Kind::Caption, *row, {}, caption);
  }

  const Settings& s_;
  std::vector<std::string>& failures_;
  std::vector<PrintedLine> lines_;
  size_t company_ = 0;
  char mov_ = 0;
  std::optional<int64_t> op_, main_estab_, main_cfop_, sub_estab_, sub_cfop_;
  bool main_totalization_ = false;
  Scope state_caption_;
};

// The book's amounts of a scope. A totalization line of grouping mode 2 sums the rows of one
// group (movement, operation, establishment, and state and rate with the state detail) of two or
// more codes of its base: a group of a single code has none.
Cents ExpectedAmounts(const Scope& scope, const std::vector<TaxLine>& tax_lines,
                      const std::vector<int>& companies) {
  using Group = std::tuple<int64_t, int64_t, std::string, double>;
  std::map<Group, std::set<int64_t>> codes;
  std::map<Group, Cents> sums;
  for (const TaxLine& t : tax_lines) {
    if (!scope.Matches(t, companies)) continue;
    const Group group{t.op, t.estab, scope.uf ? t.uf : std::string(), scope.uf ? t.rate : 0};
    codes[group].insert(t.cfop);
    for (size_t i = 0; i < 3; ++i) sums[group][i] += t.amounts[i];
  }
  Cents expected{};
  for (const auto& [group, sum] : sums) {
    if (scope.totalization && codes[group].size() < 2) continue;
    for (size_t i = 0; i < 3; ++i) expected[i] += sum[i];
  }
  return expected;
}

bool InRun(const TaxLine& l, const Settings& s) {
  return s.movs.count(l.mov) != 0 && (s.multi || l.estab == s.single_estab);
}

}  // namespace

TotalsReport CheckTotals(IConnection& book, const TotalsRun& run) {
  TotalsReport report;
  const Settings settings = ReadSettings(run.dialog);
  std::vector<TaxLine> tax_lines =
      LoadTaxLines(book, run, settings.kind, !settings.detailed && settings.tipo_total == 1);
  std::erase_if(tax_lines, [&](const TaxLine& l) { return !InRun(l, settings); });
  const std::vector<PrintedLine> lines = LineReader(settings, report.failures).Read(run.trace);

  // Against the book: the lines that stand for the same tax lines together (without the
  // operation break, one CFOP's lines of two operations print apart under the same caption). A
  // total of totalization lines stands for no tax lines of its own: only its lines are checked.
  std::map<std::pair<Kind, std::string>, std::vector<const PrintedLine*>> groups;
  for (const PrintedLine& line : lines) {
    if (line.kind == Kind::Caption) continue;
    ++report.lines;
    if (line.scope.totalization && line.kind != Kind::Totalization) continue;
    groups[{line.kind, line.scope.Key(true)}].push_back(&line);
  }
  // The tax lines by document and by base code, so that a scope looks only at its candidates.
  std::map<std::tuple<int64_t, char, int64_t>, std::vector<TaxLine>> by_document, by_base;
  std::map<std::pair<int64_t, char>, std::vector<TaxLine>> by_movement;
  for (const TaxLine& t : tax_lines) {
    by_document[{t.company, t.mov, t.chave}].push_back(t);
    by_base[{t.company, t.mov, BaseOf(t.cfop)}].push_back(t);
    by_movement[{t.company, t.mov}].push_back(t);
  }
  const std::vector<TaxLine> none;
  const auto candidates = [&](const Scope& scope) -> const std::vector<TaxLine>& {
    const int64_t company = run.companies.at(scope.company);
    const auto find = [&none](const auto& index, const auto& key) -> const std::vector<TaxLine>& {
      const auto found = index.find(key);
      return found == index.end() ? none : found->second;
    };
    if (scope.mov != 0 && scope.chave)
      return find(by_document, std::tuple{company, scope.mov, *scope.chave});
    if (scope.mov != 0 &&
        (scope.cfop_match == CfopMatch::Exact || scope.cfop_match == CfopMatch::Base)) {
      return find(by_base, std::tuple{company, scope.mov, BaseOf(scope.cfop)});
    }
    if (scope.mov != 0) return find(by_movement, std::pair{company, scope.mov});
    return tax_lines;
  };

  for (const auto& [key, group] : groups) {
    Cents printed{};
    for (const PrintedLine* line : group) {
      for (size_t i = 0; i < 3; ++i) printed[i] += line->amounts[i];
    }
    const Scope& scope = group.front()->scope;
    const Cents expected = ExpectedAmounts(scope, candidates(scope), run.companies);
    if (expected != printed) {
      const PrintedLine& first = *group.front();
      report.failures.push_back(
          fmt::format("linha {} '{}' ({}{}): impresso {}, livros {}", first.index, first.text,
                      key.second, group.size() > 1 ? fmt::format(", {} linhas", group.size()) : "",
                      FormatAmounts(printed), FormatAmounts(expected)));
    }
  }

  for (const PrintedLine& line : lines) {
    if (line.kind == Kind::Caption) continue;
    // Against the lines printed under it.
    if (line.kind != Kind::Finest && line.kind != Kind::Totalization) {
      const Kind summed = line.scope.totalization ? Kind::Totalization : Kind::Finest;
      Cents sum{};
      for (size_t i = line.index; i-- > 0;) {
        const PrintedLine& under = lines[i];
        if (under.scope.company != line.scope.company) break;
        if (ResetsWindowOf(line.kind, under.kind, settings)) break;
        if (under.kind != summed || !line.scope.Contains(under.scope)) continue;
        for (size_t k = 0; k < 3; ++k) sum[k] += under.amounts[k];
      }
      if (sum != line.amounts) {
        report.failures.push_back(fmt::format("linha {} '{}': impresso {}, linhas acima somam {}",
                                              line.index, line.text, FormatAmounts(line.amounts),
                                              FormatAmounts(sum)));
      }
    }
    // For the other layout.
    if (line.kind == Kind::Totalization || line.kind == Kind::GroupTotal || line.scope.chave ||
        line.scope.uf || line.scope.totalization) {
      continue;
    }
    Cents& total = report.totals[line.scope.Key(settings.multi)];
    for (size_t k = 0; k < 3; ++k) total[k] += line.amounts[k];
  }
  return report;
}

std::vector<std::string> CompareLayouts(const TotalsReport& detailed, const TotalsReport& summary,
                                        bool accounting) {
  std::vector<std::string> differences;
  for (const auto& [key, amounts] : detailed.totals) {
    const auto other = summary.totals.find(key);
    if (other == summary.totals.end()) continue;
    const bool same = (!accounting || other->second[0] == amounts[0]) &&
                      other->second[1] == amounts[1] && other->second[2] == amounts[2];
    if (same) continue;
    differences.push_back(fmt::format("{}: detalhado {}, resumido {}", key, FormatAmounts(amounts),
                                      FormatAmounts(other->second)));
  }
  return differences;
}

}  // namespace nrw::plugin
