#include "nrw/book/nfe_reader.h"

#include <fmt/format.h>
#include <libxml/parser.h>
#include <libxml/tree.h>

#include <memory>

#include "nrw/book/import_error.h"

namespace nrw::book {
namespace {

struct TDocumentFree {
  void operator()(xmlDoc* document) const { xmlFreeDoc(document); }
};

// An element with the path that names it in messages.
struct TElement {
  const xmlNode* Node = nullptr;
  std::string Path;
};

class TNfeParser {
 public:
  explicit TNfeParser(std::string name) : name_(std::move(name)) {}

  [[noreturn]] void Fail(const std::string& path, std::string_view problem) const {
    throw EImportError(fmt::format("{}, elemento {}: {}", name_, path, problem));
  }

  static bool Named(const xmlNode* node, std::string_view name) {
    return node->type == XML_ELEMENT_NODE &&
           std::string_view(reinterpret_cast<const char*>(node->name)) == name;
  }

  std::optional<TElement> Find(const TElement& parent, std::string_view name) const {
    for (const xmlNode* child = parent.Node->children; child != nullptr; child = child->next) {
      if (Named(child, name)) return TElement{child, parent.Path + "/" + std::string(name)};
    }
    return std::nullopt;
  }

  TElement Child(const TElement& parent, std::string_view name) const {
    std::optional<TElement> found = Find(parent, name);
    if (!found) Fail(parent.Path + "/" + std::string(name), "elemento obrigatório ausente");
    return *found;
  }

  std::vector<TElement> Children(const TElement& parent, std::string_view name) const {
    std::vector<TElement> found;
    for (const xmlNode* child = parent.Node->children; child != nullptr; child = child->next) {
      if (Named(child, name)) {
        found.push_back({child, fmt::format("{}/{}[{}]", parent.Path, name, found.size() + 1)});
      }
    }
    return found;
  }

  // The first element child, whatever its name (the ICMS group: ICMS00, ICMS20, ICMSSN102...).
  std::optional<TElement> FirstElement(const TElement& parent) const {
    for (const xmlNode* child = parent.Node->children; child != nullptr; child = child->next) {
      if (child->type == XML_ELEMENT_NODE) {
        return TElement{child, parent.Path + "/" + reinterpret_cast<const char*>(child->name)};
      }
    }
    return std::nullopt;
  }

  static std::string TextOf(const TElement& element) {
    std::string text;
    for (const xmlNode* child = element.Node->children; child != nullptr; child = child->next) {
      if (child->type == XML_TEXT_NODE || child->type == XML_CDATA_SECTION_NODE) {
        text += reinterpret_cast<const char*>(child->content);
      }
    }
    const size_t first = text.find_first_not_of(" \t\r\n");
    const size_t last = text.find_last_not_of(" \t\r\n");
    return first == std::string::npos ? std::string() : text.substr(first, last - first + 1);
  }

  std::string Text(const TElement& parent, std::string_view name) const {
    return TextOf(Child(parent, name));
  }

  std::string OptionalText(const TElement& parent, std::string_view name) const {
    const std::optional<TElement> found = Find(parent, name);
    return found ? TextOf(*found) : std::string();
  }

  // A decimal with a point, in units of 10^-decimals; a missing element is zero (the groups
  // leave out what does not apply).
  int64_t Decimal(const TElement& parent, std::string_view name, int decimals = 2) const {
    const std::optional<TElement> found = Find(parent, name);
    if (!found) return 0;
    const std::string text = TextOf(*found);
    const auto bad = [&] { Fail(found->Path, fmt::format("número inválido \"{}\"", text)); };
    const size_t point = text.find('.');
    const std::string whole = text.substr(0, point);
    std::string fraction = point == std::string::npos ? std::string() : text.substr(point + 1);
    if (whole.empty() || whole.size() > 15) bad();
    for (char c : whole + fraction) {
      if (c < '0' || c > '9') bad();
    }
    // Rates come with four decimals ("18.0000"): beyond the unit kept, only zeros are taken.
    while (static_cast<int>(fraction.size()) > decimals && fraction.back() == '0') {
      fraction.pop_back();
    }
    if (static_cast<int>(fraction.size()) > decimals) {
      Fail(found->Path, fmt::format("número com mais de {} casas decimais \"{}\"", decimals, text));
    }
    int64_t value = 0;
    for (char c : whole) value = value * 10 + (c - '0');
    for (int i = 0; i < decimals; ++i) {
      value =
          value * 10 +
          (static_cast<size_t>(i) < fraction.size() ? fraction[static_cast<size_t>(i)] - '0' : 0);
    }
    return value;
  }

  TCivilDay Day(const TElement& element) const {
    const std::string text = TextOf(element);
    const auto digits = [&](size_t from, size_t count) {
      int value = 0;
      for (size_t i = from; i < from + count; ++i) {
        if (i >= text.size() || text[i] < '0' || text[i] > '9') {
          Fail(element.Path, fmt::format("data inválida \"{}\"", text));
        }
        value = value * 10 + (text[i] - '0');
      }
      return value;
    };
    if (text.size() < 10 || text[4] != '-' || text[7] != '-') {
      Fail(element.Path, fmt::format("data inválida \"{}\" (aaaa-mm-ddThh:mm:ss)", text));
    }
    const TCivilDay day{digits(0, 4), digits(5, 2), digits(8, 2)};
    if (day.Month < 1 || day.Month > 12 || day.Day < 1 || day.Day > 31) {
      Fail(element.Path, fmt::format("data inválida \"{}\"", text));
    }
    return day;
  }

  TNfeParty Party(const TElement& party, std::string_view address) const {
    TNfeParty result;
    result.Document = OptionalText(party, "CNPJ");
    if (result.Document.empty()) result.Document = OptionalText(party, "CPF");
    if (result.Document.empty()) result.Document = OptionalText(party, "idEstrangeiro");
    result.Name = OptionalText(party, "xNome");
    if (const std::optional<TElement> where = Find(party, address)) {
      result.State = OptionalText(*where, "UF");
    }
    return result;
  }

  TNfeItem Item(const TElement& det) const {
    TNfeItem item;
    const TElement prod = Child(det, "prod");
    const std::string cfop = Text(prod, "CFOP");
    if (cfop.size() != 4 || cfop.find_first_not_of("0123456789") != std::string::npos) {
      Fail(prod.Path + "/CFOP", fmt::format("CFOP inválido \"{}\"", cfop));
    }
    item.Cfop = std::stoi(cfop);
    item.Products = Decimal(prod, "vProd");
    item.Freight = Decimal(prod, "vFrete");
    item.Insurance = Decimal(prod, "vSeg");
    item.Discount = Decimal(prod, "vDesc");
    item.Other = Decimal(prod, "vOutro");
    const TElement taxes = Child(det, "imposto");
    if (const std::optional<TElement> icms = Find(taxes, "ICMS")) {
      const std::optional<TElement> group = FirstElement(*icms);
      if (!group) Fail(icms->Path, "grupo do ICMS ausente");
      std::string cst = OptionalText(*group, "CST");
      if (cst.empty()) cst = OptionalText(*group, "CSOSN");
      if (cst.empty()) Fail(group->Path + "/CST", "elemento obrigatório ausente");
      item.Cst = OptionalText(*group, "orig") + cst;
      item.Base = Decimal(*group, "vBC");
      item.Rate = Decimal(*group, "pICMS");
      item.Tax = Decimal(*group, "vICMS");
      item.StBase = Decimal(*group, "vBCST");
      item.StRate = Decimal(*group, "pICMSST");
      item.StTax = Decimal(*group, "vICMSST");
      item.FcpSt = Decimal(*group, "vFCPST");
    }
    if (const std::optional<TElement> ipi = Find(taxes, "IPI")) {
      if (const std::optional<TElement> taxed = Find(*ipi, "IPITrib")) {
        item.IpiBase = Decimal(*taxed, "vBC");
        item.IpiRate = Decimal(*taxed, "pIPI");
        item.Ipi = Decimal(*taxed, "vIPI");
      }
    }
    if (const std::optional<TElement> returned = Find(det, "impostoDevol")) {
      if (const std::optional<TElement> ipi = Find(*returned, "IPI")) {
        item.IpiReturned = Decimal(*ipi, "vIPIDevol");
      }
    }
    return item;
  }

  TNfeInvoice Invoice(const TElement& root) const {
    const TElement protocol = Child(Child(root, "protNFe"), "infProt");
    const std::string status = Text(protocol, "cStat");
    if (status != "100" && status != "150") {
      Fail(protocol.Path + "/cStat",
           fmt::format("NF-e não autorizada (cStat {}, {}): só notas autorizadas (100 ou 150) "
                       "entram nos livros",
                       status, OptionalText(protocol, "xMotivo")));
    }
    TNfeInvoice invoice;
    invoice.Key = Text(protocol, "chNFe");
    if (invoice.Key.size() != 44) {
      Fail(protocol.Path + "/chNFe", fmt::format("chave de acesso inválida \"{}\"", invoice.Key));
    }
    const TElement info = Child(Child(root, "NFe"), "infNFe");
    const TElement ide = Child(info, "ide");
    invoice.Model = Text(ide, "mod");
    invoice.Series = Text(ide, "serie");
    const std::string number = Text(ide, "nNF");
    if (number.empty() || number.size() > 9 ||
        number.find_first_not_of("0123456789") != std::string::npos) {
      Fail(ide.Path + "/nNF", fmt::format("número inválido \"{}\"", number));
    }
    invoice.Number = std::stoll(number);
    invoice.Issued = Day(Child(ide, "dhEmi"));
    if (const std::optional<TElement> moved = Find(ide, "dhSaiEnt")) invoice.Moved = Day(*moved);
    const std::string direction = Text(ide, "tpNF");
    if (direction != "0" && direction != "1") {
      Fail(ide.Path + "/tpNF", fmt::format("tipo de operação inválido \"{}\"", direction));
    }
    invoice.Direction = direction == "1" ? 1 : 0;
    invoice.Issuer = Party(Child(info, "emit"), "enderEmit");
    if (const std::optional<TElement> receiver = Find(info, "dest")) {
      invoice.Receiver = Party(*receiver, "enderDest");
      if (invoice.Receiver.State.empty() && !OptionalText(*receiver, "idEstrangeiro").empty()) {
        invoice.Receiver.State = "EX";
      }
    }
    for (const TElement& det : Children(info, "det")) invoice.Items.push_back(Item(det));
    if (invoice.Items.empty()) Fail(info.Path + "/det", "a NF-e não tem itens");
    invoice.Total = Decimal(Child(Child(info, "total"), "ICMSTot"), "vNF");
    return invoice;
  }

  TNfeFile Event(const TElement& root) const {
    const TElement info = Child(Child(root, "evento"), "infEvento");
    const std::string kind = Text(info, "tpEvento");
    if (kind != "110111") return TNfeOtherEvent{kind};
    return TNfeCancellation{Text(info, "chNFe")};
  }

  TNfeFile Read(const std::filesystem::path& path) const {
    const std::unique_ptr<xmlDoc, TDocumentFree> document(xmlReadFile(
        path.string().c_str(), nullptr, XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING));
    if (!document) {
      const xmlError* error = xmlGetLastError();
      throw EImportError(fmt::format("{}: não é um XML bem formado{}", name_,
                                     error != nullptr ? fmt::format(" (linha {}: {})", error->line,
                                                                    TrimmedMessage(error->message))
                                                      : std::string()));
    }
    const xmlNode* root = xmlDocGetRootElement(document.get());
    if (root == nullptr) throw EImportError(name_ + ": o XML não tem elemento raiz");
    const TElement element{root, reinterpret_cast<const char*>(root->name)};
    if (Named(root, "nfeProc")) return Invoice(element);
    if (Named(root, "procEventoNFe")) return Event(element);
    throw EImportError(fmt::format(
        "{}: não é uma NF-e autorizada nem um evento de NF-e (o elemento raiz é {}, não nfeProc "
        "nem procEventoNFe)",
        name_, element.Path));
  }

 private:
  static std::string TrimmedMessage(const char* message) {
    std::string text = message != nullptr ? message : "";
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
    return text;
  }

  std::string name_;
};

}  // namespace

TNfeFile ReadNfe(const std::filesystem::path& path, const std::string& name) {
  return TNfeParser(name).Read(path);
}

}  // namespace nrw::book
