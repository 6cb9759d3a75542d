#include "support/nfe_generator.h"

#include <fstream>
#include <random>

namespace nrw::test_support {
namespace {

std::string Amount(int64_t cents) {
  char text[40];
  std::snprintf(text, sizeof text, "%lld.%02lld", static_cast<long long>(cents / 100),
                static_cast<long long>(cents % 100));
  return text;
}

struct Item {
  int Cfop = 5102;
  std::string Cst = "00";
  int64_t Rate = 1800;
  int64_t Products = 0, Freight = 0, Discount = 0, Base = 0, Tax = 0, StBase = 0, StTax = 0,
          FcpSt = 0, IpiBase = 0, Ipi = 0;
  int64_t Value() const { return Products + Freight - Discount + StTax + FcpSt + Ipi; }
};

std::string Element(const std::string& name, const std::string& value) {
  return "<" + name + ">" + value + "</" + name + ">";
}

class NfeWriter {
 public:
  explicit NfeWriter(const NfeSetOptions& options) : options_(options), random_(options.Seed) {}

  int64_t Between(int64_t low, int64_t high) {
    return std::uniform_int_distribution<int64_t>(low, high)(random_);
  }

  std::string Key(int number) {
    char text[64];
    std::snprintf(text, sizeof text, "35%02d%02d%s55001%09d1%08d%d", options_.Year % 100,
                  options_.Month, options_.Cnpj.c_str(), number, number, number % 10);
    return std::string(text).substr(0, 44);
  }

  Item RandomItem(int cfop) {
    Item item;
    item.Cfop = cfop;
    item.Products = Between(100, 200000);
    if (Between(0, 3) == 0) item.Freight = Between(100, 5000);
    if (Between(0, 4) == 0) item.Discount = Between(1, item.Products / 10);
    const int64_t kind = Between(0, 5);
    const int64_t goods = item.Products + item.Freight - item.Discount;
    if (kind == 0) {
      item.Cst = "20";
      item.Base = goods * 60 / 100;
    } else if (kind == 1) {
      item.Cst = "10";
      item.Base = goods;
      item.StBase = goods * 140 / 100;
      item.StTax = item.StBase * 18 / 100 - goods * item.Rate / 10000;
      item.FcpSt = item.StBase * 2 / 100;
    } else if (kind == 2) {
      item.Cst = "60";
      item.Rate = 0;
    } else {
      item.Rate = std::vector<int64_t>{1800, 1200, 700}[static_cast<size_t>(Between(0, 2))];
      item.Base = goods;
    }
    item.Tax = item.Base * item.Rate / 10000;
    if (Between(0, 3) == 0) {
      item.IpiBase = goods;
      item.Ipi = goods / 10;
    }
    return item;
  }

  std::string ItemXml(int n, const Item& item) {
    std::string prod =
        Element("CFOP", std::to_string(item.Cfop)) + Element("vProd", Amount(item.Products));
    if (item.Freight != 0) prod += Element("vFrete", Amount(item.Freight));
    if (item.Discount != 0) prod += Element("vDesc", Amount(item.Discount));
    const std::string group = "ICMS" + item.Cst;
    std::string icms = Element("orig", "0") + Element("CST", item.Cst);
    if (item.Cst != "60") {
      icms += Element("vBC", Amount(item.Base)) +
              Element("pICMS", n % 2 == 0 ? Amount(item.Rate) : Amount(item.Rate) + "00") +
              Element("vICMS", Amount(item.Tax));
    }
    if (item.StBase != 0) {
      icms += Element("vBCST", Amount(item.StBase)) + Element("pICMSST", "18.00") +
              Element("vICMSST", Amount(item.StTax)) + Element("vFCPST", Amount(item.FcpSt));
    }
    std::string taxes = Element("ICMS", Element(group, icms));
    if (item.Ipi != 0) {
      taxes += Element(
          "IPI",
          Element("cEnq", "999") +
              Element("IPITrib", Element("CST", "50") + Element("vBC", Amount(item.IpiBase)) +
                                     Element("pIPI", "10.00") + Element("vIPI", Amount(item.Ipi))));
    }
    return "<det nItem=\"" + std::to_string(n) + "\">" + Element("prod", prod) +
           Element("imposto", taxes) + "</det>";
  }

  struct Party {
    std::string Id;  // <CNPJ>..</CNPJ> or <idEstrangeiro>..</idEstrangeiro>
    std::string Name;
    std::string State;
  };

  std::string PartyXml(const std::string& tag, const std::string& address, const Party& party) {
    return "<" + tag + ">" + party.Id + Element("xNome", party.Name) +
           Element(address, Element("UF", party.State)) + "</" + tag + ">";
  }

  std::string Invoice(const std::string& key, int number, int day, const Party& issuer,
                      const Party* receiver, const std::string& model,
                      const std::vector<Item>& items, const std::string& status) {
    char date[40];
    std::snprintf(date, sizeof date, "%04d-%02d-%02dT10:30:00-03:00", options_.Year, options_.Month,
                  day);
    std::string xml =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<nfeProc "
        "xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"4.00\"><NFe><infNFe Id=\"NFe" +
        key + "\" versao=\"4.00\"><ide>" + Element("natOp", "Venda de mercadoria") +
        Element("mod", model) + Element("serie", "1") + Element("nNF", std::to_string(number)) +
        Element("dhEmi", date) + Element("dhSaiEnt", date) + Element("tpNF", "1") + "</ide>" +
        PartyXml("emit", "enderEmit", issuer);
    if (receiver != nullptr) xml += PartyXml("dest", "enderDest", *receiver);
    int64_t total = 0;
    for (size_t i = 0; i < items.size(); ++i) {
      xml += ItemXml(static_cast<int>(i + 1), items[i]);
      total += items[i].Value();
    }
    xml += "<total><ICMSTot>" + Element("vNF", Amount(total)) + "</ICMSTot></total>";
    xml += "</infNFe></NFe><protNFe versao=\"4.00\"><infProt>" + Element("chNFe", key) +
           Element("cStat", status) + Element("xMotivo", "Autorizado o uso da NF-e") +
           "</infProt></protNFe></nfeProc>\n";
    return xml;
  }

  static std::string Cancellation(const std::string& key) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<procEventoNFe "
           "xmlns=\"http://www.portalfiscal.inf.br/nfe\" versao=\"1.00\"><evento "
           "versao=\"1.00\"><infEvento>" +
           Element("chNFe", key) + Element("tpEvento", "110111") +
           "</infEvento></evento><retEvento versao=\"1.00\"><infEvento>" + Element("cStat", "135") +
           "</infEvento></retEvento></procEventoNFe>\n";
  }

  const NfeSetOptions& options_;
  std::mt19937 random_;
};

void WriteFile(const std::filesystem::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

}  // namespace

std::vector<std::filesystem::path> GenerateNfeSet(const NfeSetOptions& options,
                                                  const std::filesystem::path& folder,
                                                  NfeExpected* expected) {
  NfeExpected local;
  NfeExpected& out = expected != nullptr ? *expected : local;
  NfeWriter writer(options);
  std::filesystem::create_directories(folder);
  const NfeWriter::Party self{"<CNPJ>" + options.Cnpj + "</CNPJ>", "Comércio São João Ltda", "SP"};
  const std::vector<NfeWriter::Party> customers = {
      {"<CNPJ>11222333000181</CNPJ>", "Distribuidora Mineira", "MG"},
      {"<CPF>12345678909</CPF>", "José da Silva", "SP"},
      {"<idEstrangeiro>AR-778899</idEstrangeiro>", "Importadora del Plata", "EX"}};
  const NfeWriter::Party supplier{"<CNPJ>44555666000199</CNPJ>", "Indústria Paulista Ltda", "SP"};
  std::vector<std::filesystem::path> files;
  std::vector<std::pair<std::string, bool>> keys;
  for (int i = 0; i < options.Invoices; ++i) {
    const int number = 100 + i;
    const std::string key = writer.Key(number);
    const int64_t kind = writer.Between(0, 9);
    const bool purchase = kind >= 7;
    const bool nfce = kind == 6;
    const NfeWriter::Party* receiver = purchase ? &self
                                       : nfce
                                           ? nullptr
                                           : &customers[static_cast<size_t>(writer.Between(0, 2))];
    const bool abroad = receiver != nullptr && receiver->State == "EX";
    std::vector<Item> items;
    const int64_t count = writer.Between(1, 4);
    for (int64_t n = 0; n < count; ++n) {
      int cfop = abroad ? 7101 : receiver != nullptr && receiver->State == "MG" ? 6102 : 5102;
      items.push_back(writer.RandomItem(cfop));
    }
    const int day = static_cast<int>(writer.Between(1, 28));
    const std::filesystem::path path = folder / ("nfe-" + std::to_string(number) + ".xml");
    WriteFile(path, writer.Invoice(key, number, day, purchase ? supplier : self, receiver,
                                   nfce ? "65" : "55", items, "100"));
    files.push_back(path);
    const bool cancelled = i < options.Cancelled;
    ++out.Documents;
    if (cancelled) {
      out.CancelledKeys.push_back(key);
      continue;
    }
    // The expected lines: the items grouped by CST, own CFOP and rate.
    std::map<std::tuple<std::string, int, int64_t>, bool> groups;
    for (const Item& item : items) {
      const int cfop = purchase ? item.Cfop - 4000 : item.Cfop;
      EfdSums& sums = out.Icms[{purchase ? 0 : 1, cfop, item.Rate}];
      sums.Value += item.Value();
      sums.Base += item.Base;
      sums.Tax += item.Tax;
      bool& seen = groups[{item.Cst, cfop, item.Rate}];
      if (!seen) out.TaxRows += 1;
      seen = true;
    }
    // ICMS-ST and IPI rows: one per group that has them.
    std::map<std::tuple<std::string, int, int64_t>, std::pair<bool, bool>> extra;
    for (const Item& item : items) {
      auto& flags = extra[{item.Cst, item.Cfop, item.Rate}];
      flags.first |= item.StBase != 0;
      flags.second |= item.Ipi != 0;
    }
    for (const auto& [group, flags] : extra) {
      out.TaxRows += (flags.first ? 1 : 0) + (flags.second ? 1 : 0);
    }
  }
  for (size_t i = 0; i < out.CancelledKeys.size(); ++i) {
    const std::filesystem::path path = folder / ("canc-" + std::to_string(100 + i) + ".xml");
    WriteFile(path, NfeWriter::Cancellation(out.CancelledKeys[i]));
    files.push_back(path);
  }
  return files;
}

std::string NfeInvoiceXml(const std::string& key, const std::string& issuer,
                          const std::string& receiver, const std::string& status) {
  NfeSetOptions options;
  NfeWriter writer(options);
  Item item;
  item.Products = 10000;
  item.Base = 10000;
  item.Tax = 1800;
  const NfeWriter::Party from{"<CNPJ>" + issuer + "</CNPJ>", "Emitente", "SP"};
  const NfeWriter::Party to{"<CNPJ>" + receiver + "</CNPJ>", "Destinatário", "SP"};
  return writer.Invoice(key, 1, 10, from, &to, "55", {item}, status);
}

}  // namespace nrw::test_support
