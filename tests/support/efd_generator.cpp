#include "support/efd_generator.h"

#include <algorithm>
#include <array>
#include <random>
#include <set>
#include <vector>

namespace nrw::test_support {
namespace {

using Fields = std::vector<std::string>;

struct Combo {
  const char* Cst;
  int Cfop;
  int64_t Rate;  // hundredths of a percent
};

// What each CST does to an analytic record: taxed, with reduced base, with ICMS-ST, or not taxed.
enum class Treatment { Taxed, Reduced, WithSt, Untaxed };

Treatment TreatmentOf(const std::string& cst) {
  if (cst == "020") return Treatment::Reduced;
  if (cst == "010" || cst == "070") return Treatment::WithSt;
  if (cst == "000") return Treatment::Taxed;
  return Treatment::Untaxed;
}

// Several CSTs under one CFOP, two rates under another; 5605 and 1605 for the assessment.
const std::vector<Combo> kExitCombos = {
    {"000", 5102, 1800}, {"020", 5102, 1800}, {"000", 5102, 1200}, {"060", 5405, 0},
    {"010", 5401, 1800}, {"000", 6102, 1200}, {"000", 6102, 700},  {"041", 7101, 0},
    {"040", 5102, 0},    {"000", 5605, 1800}};
const std::vector<Combo> kEntryCombos = {
    {"000", 1102, 1800}, {"020", 1102, 1800}, {"000", 2102, 1200},
    {"000", 2102, 700},  {"060", 1403, 0},    {"010", 2403, 1200},
    {"000", 3102, 1800}, {"090", 1556, 0},    {"000", 1605, 1800}};

struct Participant {
  std::string Code;
  std::string Name;
  std::string Country;  // BACEN code, 01058 Brazil
  std::string Municipality;
};

const std::vector<Participant> kParticipants = {
    {"C001", "Distribuidora São João Ltda", "01058", "3550308"},
    {"C002", "Açougue e Mercearia Irmãos Ávila", "01058", "3304557"},
    {"C003", "Indústria Mineira de Peças S.A.", "01058", "3106200"},
    {"C004", "Cooperativa Agrícola do Paraná", "01058", "4106902"},
    {"F001", "Importadora del Plata S.A.", "00639", ""},
    {"F002", "Companhia Energética Paulista", "01058", "3550308"},
    {"F003", "Transportes Rápidos Nordeste Ltda", "01058", "2611606"},
    {"F004", "Telefônica Brasília", "01058", "5300108"},
};

struct Analytic {
  Combo Key;
  int64_t Value = 0, Base = 0, Tax = 0, StBase = 0, StTax = 0, Reduced = 0, Ipi = 0, IpiBase = 0;
  std::string Observation;
  std::vector<std::pair<int64_t, int64_t>> Items;  // goods value, IPI
};

class Writer {
 public:
  Writer(const EfdFileOptions& options, EfdExpected& expected)
      : options_(options), expected_(expected), random_(options.Seed) {}

  std::string Run() {
    Block0();
    BlockC();
    BlockD();
    BlockE();
    Block9();
    std::string bytes = options_.Latin1 ? ToLatin1(text_) : text_;
    if (options_.Signature) {
      static constexpr char kSignature[] = "SBRCAAEPDR\0\x01\xff\xfe signature";
      bytes.append(kSignature, sizeof kSignature - 1);
    }
    return bytes;
  }

 private:
  int64_t Between(int64_t low, int64_t high) {
    return std::uniform_int_distribution<int64_t>(low, high)(random_);
  }
  bool Chance(int percent) { return Between(1, 100) <= percent; }

  std::string Day(int day) const {
    char text[40];
    std::snprintf(text, sizeof text, "%02d%02d%04d", day, options_.Month, options_.Year);
    return text;
  }
  std::string PreviousMonthDay(int day) const {
    const int month = options_.Month == 1 ? 12 : options_.Month - 1;
    const int year = options_.Month == 1 ? options_.Year - 1 : options_.Year;
    char text[40];
    std::snprintf(text, sizeof text, "%02d%02d%04d", std::min(day, 28), month, year);
    return text;
  }
  int LastDay() const {
    static constexpr std::array<int, 12> kDays = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = options_.Year % 4 == 0;
    return options_.Month == 2 && leap ? 29 : kDays[static_cast<size_t>(options_.Month - 1)];
  }

  void Record(const Fields& fields) {
    std::string line = "|";
    for (const std::string& field : fields) line += field + "|";
    text_ += line + (options_.Crlf ? "\r\n" : "\n");
    ++lines_;
    ++block_lines_;
    ++counts_[fields.front()];
  }
  void OpenBlock(const std::string& letter, bool empty) {
    block_lines_ = 0;
    Record({letter + "001", empty ? "1" : "0"});
  }
  void CloseBlock(const std::string& letter) {
    Record({letter + "990", std::to_string(block_lines_ + 1)});
  }

  void Block0() {
    Record({"0000", options_.OldLayout ? "014" : "017", "0", Day(1), Day(LastDay()), options_.Name,
            options_.Cnpj, "", "SP", "110042490114", "3550308", "", "", "A", "1"});
    Record({"0001", "0"});  // block 0 counts the 0000 too
    for (const Participant& p : kParticipants) {
      Record({"0150", p.Code, p.Name, p.Country, p.Country == "01058" ? "11222333000181" : "", "",
              "", p.Municipality, "", "Rua Um", "1", "", "Centro"});
    }
    expected_.Participants = static_cast<int>(kParticipants.size());
    Record({"0400", "N01", "Compra para comercialização"});
    Record({"0400", "N02", "Compra para industrialização"});
    Record({"0460", "OB1", "Diferencial de alíquota"});
    Record({"0460", "OB2", "Estorno de crédito"});
    CloseBlock("0");
  }

  const Participant& Customer() { return kParticipants[static_cast<size_t>(Between(0, 4))]; }

  // The analytic records of one document: distinct combinations of CST, CFOP and rate.
  std::vector<Analytic> Analytics(const std::vector<Combo>& combos, int most, bool items) {
    std::vector<Analytic> analytics;
    std::set<size_t> used;
    const int64_t count = Between(1, most);
    for (int64_t i = 0; i < count; ++i) {
      size_t pick = static_cast<size_t>(Between(0, static_cast<int64_t>(combos.size()) - 2));
      if (Chance(3)) pick = combos.size() - 1;  // 5605 or 1605, now and then
      if (!used.insert(pick).second) continue;
      analytics.push_back(Amounts(combos[pick], items));
    }
    return analytics;
  }

  Analytic Amounts(const Combo& combo, bool items) {
    Analytic a;
    a.Key = combo;
    int64_t goods = 0;
    if (items) {
      const int64_t count = Between(1, 2);
      for (int64_t i = 0; i < count; ++i) {
        const int64_t value = Between(1000, 500000);
        const int64_t ipi = options_.StAndIpi && Chance(40) ? value / 10 : 0;
        a.Items.emplace_back(value, ipi);
        goods += value;
        a.Ipi += ipi;
        if (ipi != 0) a.IpiBase += value;
      }
    } else {
      goods = Between(99, 900000);
    }
    switch (TreatmentOf(combo.Cst)) {
      case Treatment::Taxed:
        a.Base = goods;
        break;
      case Treatment::Reduced:
        a.Base = goods * 60 / 100;
        a.Reduced = goods - a.Base;
        break;
      case Treatment::WithSt:
        a.Base = goods;
        if (options_.StAndIpi) a.StBase = goods * 140 / 100;
        break;
      case Treatment::Untaxed:
        break;
    }
    a.Tax = (a.Base * combo.Rate + 5000) / 10000;
    if (a.StBase != 0) a.StTax = std::max<int64_t>(0, (a.StBase * 1800 + 5000) / 10000 - a.Tax);
    a.Value = goods + a.Ipi + a.StTax;
    return a;
  }

  struct Document {
    int Movement = 1;
    std::string Situation = "00";
    std::vector<Analytic> Analytics;
  };

  // Adds the document's figures to the expected sums. `late` documents stay out of E110.
  void Expect(const Document& d) {
    ++expected_.Documents;
    if (d.Situation >= "02" && d.Situation <= "05") {
      ++expected_.Cancelled;
      return;
    }
    // The report's rule for the accounting value, per CFOP and operation of the document (every
    // item written names N01 and a document without items has none: one operation a document,
    // so the CFOP alone keys it): the bases when any line there has one, else the lines' values.
    std::map<int, bool> has_base;
    for (const Analytic& a : d.Analytics) has_base[a.Key.Cfop] |= a.Base != 0;
    const bool late = d.Situation == "01" || d.Situation == "07";
    for (const Analytic& a : d.Analytics) {
      EfdSums& sums = expected_.Icms[{d.Movement, a.Key.Cfop, a.Key.Rate}];
      sums.Value += a.Value;
      sums.Base += a.Base;
      sums.Tax += a.Tax;
      sums.Accounting += has_base[a.Key.Cfop] ? a.Base : a.Value;
      ++expected_.TaxRows;
      if (a.StBase != 0 || a.StTax != 0) {
        auto& st = expected_.St[{d.Movement, a.Key.Cfop}];
        st.first += a.StBase;
        st.second += a.StTax;
        ++expected_.TaxRows;
      }
      if (a.Ipi != 0) {
        auto& ipi = expected_.Ipi[{d.Movement, a.Key.Cfop}];
        ipi.first += a.IpiBase;
        ipi.second += a.Ipi;
        ++expected_.TaxRows;
      }
      if (late) continue;
      if (d.Movement == 1 && a.Key.Cfop != 5605) expected_.Debits += a.Tax;
      if (d.Movement == 0) expected_.Credits += a.Tax;
    }
  }

  int64_t Sum(const std::vector<Analytic>& analytics, int64_t Analytic::*field) const {
    int64_t sum = 0;
    for (const Analytic& a : analytics) sum += a.*field;
    return sum;
  }

  std::string Key44() {
    std::string key;
    for (int i = 0; i < 44; ++i) key += static_cast<char>('0' + Between(0, 9));
    return key;
  }

  void GoodsDocument(int number) {
    Document d;
    const int64_t kind = Between(1, 100);
    const bool entry = kind > 55 && kind <= 85;
    const bool nfce = kind > 45 && kind <= 55;
    const bool cancelled = kind > 85 && kind <= 92;
    d.Movement = entry ? 0 : 1;
    if (cancelled) {
      d.Situation =
          std::array<const char*, 3>{"02", "04", "05"}[static_cast<size_t>(Between(0, 2))];
      Record({"C100",  "1", "0", "", "55", d.Situation, "1", std::to_string(number),
              Key44(), "",  "",  "", "",   "",          "",  "",
              "",      "",  "",  "", "",   "",          "",  "",
              "",      "",  "",  "", ""});
      Expect(d);
      return;
    }
    if (!entry && Chance(8)) d.Situation = "01";
    d.Analytics = Analytics(entry ? kEntryCombos : kExitCombos, nfce ? 2 : 4, entry);
    const int day = static_cast<int>(Between(1, LastDay()));
    std::string issued = Day(day);
    std::string moved = Chance(20) ? std::string() : Day(day);
    if (entry && !moved.empty() && Chance(30)) issued = PreviousMonthDay(day);
    const std::string participant = nfce ? std::string() : Customer().Code;
    const Fields header = {"C100",
                           entry ? "0" : "1",
                           entry ? "1" : "0",
                           participant,
                           nfce ? "65" : "55",
                           d.Situation,
                           "1",
                           std::to_string(number),
                           Key44(),
                           issued,
                           moved,
                           EfdAmount(Sum(d.Analytics, &Analytic::Value)),
                           "0",
                           "0,00",
                           "",
                           EfdAmount(Sum(d.Analytics, &Analytic::Value)),
                           "9",
                           "",
                           "",
                           "",
                           EfdAmount(Sum(d.Analytics, &Analytic::Base)),
                           EfdAmount(Sum(d.Analytics, &Analytic::Tax)),
                           EfdAmount(Sum(d.Analytics, &Analytic::StBase)),
                           EfdAmount(Sum(d.Analytics, &Analytic::StTax)),
                           EfdAmount(Sum(d.Analytics, &Analytic::Ipi)),
                           "",
                           "",
                           "",
                           ""};
    Record(header);
    int item = 0;
    for (const Analytic& a : d.Analytics) {
      for (const auto& [value, ipi] : a.Items) Item(++item, a, value, ipi);
    }
    Observations(d);
    Expect(d);
  }

  void Item(int number, const Analytic& a, int64_t value, int64_t ipi) {
    const int64_t base = a.Base == 0 ? 0 : value;
    Fields f = {"C170",
                std::to_string(number),
                "IT" + std::to_string(number),
                "Peça ção",
                "1,00000",
                "UN",
                EfdAmount(value),
                "0,00",
                "0",
                a.Key.Cst,
                std::to_string(a.Key.Cfop),
                "N01",
                EfdAmount(base),
                EfdAmount(a.Key.Rate),
                EfdAmount((base * a.Key.Rate) / 10000),
                a.StBase != 0 ? EfdAmount(a.StBase) : "",
                a.StBase != 0 ? "18,00" : "",
                a.StBase != 0 ? EfdAmount(a.StTax) : "",
                "0",
                ipi != 0 ? "00" : "03",
                "",
                ipi != 0 ? EfdAmount(value) : "",
                ipi != 0 ? "10,00" : "",
                ipi != 0 ? EfdAmount(ipi) : ""};
    for (int i = 0; i < 12; ++i) f.emplace_back();
    f.emplace_back();                           // COD_CTA
    if (!options_.OldLayout) f.emplace_back();  // VL_ABAT_NT
    Record(f);
  }

  void AnalyticRecords(const std::string& name, const std::vector<Analytic>& analytics) {
    for (const Analytic& a : analytics) {
      const std::string st_base = a.StBase != 0 ? EfdAmount(a.StBase) : (Chance(50) ? "" : "0");
      const std::string st_tax = a.StTax != 0 ? EfdAmount(a.StTax) : (Chance(50) ? "" : "0");
      const std::string reduced = a.Reduced != 0 ? EfdAmount(a.Reduced) : "";
      Fields f = {name,
                  a.Key.Cst,
                  std::to_string(a.Key.Cfop),
                  EfdAmount(a.Key.Rate),
                  EfdAmount(a.Value),
                  EfdAmount(a.Base),
                  EfdAmount(a.Tax)};
      if (name == "C190") {
        f.insert(f.end(),
                 {st_base, st_tax, reduced, a.Ipi != 0 ? EfdAmount(a.Ipi) : "", a.Observation});
      } else if (name == "C590") {
        f.insert(f.end(), {st_base, st_tax, reduced, a.Observation});
      } else if (name == "D190") {
        f.insert(f.end(), {reduced, a.Observation});
      } else {
        f.insert(f.end(), {"", "", reduced, a.Observation});
      }
      Record(f);
    }
  }

  // A C195 (and its C197s) on some documents, placed on one analytic record by its
  // observation, its rate or by being the only one; now and then one that cannot be placed.
  void Observations(Document& d) {
    std::vector<Fields> records;
    int placed = 0;
    int unplaced = 0;
    if (Chance(30) && !d.Analytics.empty()) {
      const size_t target =
          static_cast<size_t>(Between(0, static_cast<int64_t>(d.Analytics.size()) - 1));
      const std::string code = Chance(50) ? "OB1" : "OB2";
      const int64_t adjustments = Between(0, 2);
      bool by_observation = d.Analytics.size() == 1 || Chance(50);
      if (by_observation && d.Analytics.size() > 1) d.Analytics[target].Observation = code;
      const int64_t rate = d.Analytics[target].Key.Rate;
      int same_rate = 0;
      for (const Analytic& a : d.Analytics) same_rate += a.Key.Rate == rate ? 1 : 0;
      records.push_back({"C195", code, "Ajuste conforme legislação"});
      for (int64_t i = 0; i < std::max<int64_t>(adjustments, 1); ++i) {
        if (adjustments == 0) {
          (by_observation ? placed : unplaced) += 1;
          break;
        }
        const int64_t base = Between(100, 100000);
        records.push_back({"C197", "SP10090718", "Complemento", "", EfdAmount(base),
                           EfdAmount(rate), EfdAmount(base * rate / 10000), "0,00"});
        (by_observation || same_rate == 1 ? placed : unplaced) += 1;
      }
    }
    AnalyticRecords("C190", d.Analytics);
    for (const Fields& f : records) Record(f);
    expected_.Complementary += placed;
    expected_.Unplaced += unplaced;
  }

  void EnergyBill(int number) {
    Document d;
    d.Movement = 0;
    const std::vector<Combo> combos = {
        {"000", 1253, 1800}, {"000", 1253, 2500}, {"020", 2253, 1800}};
    d.Analytics = Analytics(combos, 2, false);
    const int day = static_cast<int>(Between(1, LastDay()));
    Fields f = {"C500",
                "0",
                "1",
                "F002",
                "06",
                "00",
                "1",
                "",
                "",
                std::to_string(number),
                Day(day),
                Day(day),
                EfdAmount(Sum(d.Analytics, &Analytic::Value)),
                "0,00",
                EfdAmount(Sum(d.Analytics, &Analytic::Value)),
                "0,00",
                "0,00",
                "0,00",
                EfdAmount(Sum(d.Analytics, &Analytic::Base)),
                EfdAmount(Sum(d.Analytics, &Analytic::Tax)),
                "0,00",
                "0,00",
                "",
                "0,00",
                "0,00",
                "1",
                "01"};
    if (!options_.OldLayout) {
      for (int i = 0; i < 13; ++i) f.emplace_back();
    }
    Record(f);
    AnalyticRecords("C590", d.Analytics);
    Expect(d);
  }

  void TransportDocument(int number) {
    Document d;
    d.Movement = 0;
    d.Analytics = Analytics({{"000", 1353, 1200}, {"000", 2353, 700}, {"040", 1353, 0}}, 1, false);
    const int day = static_cast<int>(Between(1, LastDay()));
    Fields f = {"D100",
                "0",
                "1",
                "F003",
                "57",
                "00",
                "1",
                "",
                std::to_string(number),
                Key44(),
                Day(day),
                Day(day),
                "0",
                "",
                EfdAmount(Sum(d.Analytics, &Analytic::Value)),
                "0,00",
                "1",
                EfdAmount(Sum(d.Analytics, &Analytic::Value)),
                EfdAmount(Sum(d.Analytics, &Analytic::Base)),
                EfdAmount(Sum(d.Analytics, &Analytic::Tax)),
                "0,00",
                "",
                ""};
    if (!options_.OldLayout) f.insert(f.end(), {"2611606", "3550308"});
    Record(f);
    AnalyticRecords("D190", d.Analytics);
    Expect(d);
  }

  void TelecomBill(int number) {
    Document d;
    d.Movement = 0;
    d.Analytics = Analytics({{"000", 1303, 2500}, {"000", 2303, 2500}}, 1, false);
    const int day = static_cast<int>(Between(1, LastDay()));
    Record({"D500",
            "0",
            "1",
            "F004",
            "22",
            "00",
            "1",
            "",
            std::to_string(number),
            Day(day),
            Day(day),
            EfdAmount(Sum(d.Analytics, &Analytic::Value)),
            "0,00",
            EfdAmount(Sum(d.Analytics, &Analytic::Value)),
            "0,00",
            "0,00",
            "0,00",
            EfdAmount(Sum(d.Analytics, &Analytic::Base)),
            EfdAmount(Sum(d.Analytics, &Analytic::Tax)),
            "",
            "0,00",
            "0,00",
            "",
            "1"});
    AnalyticRecords("D590", d.Analytics);
    Expect(d);
  }

  void BlockC() {
    OpenBlock("C", false);
    const int goods = std::max(1, options_.Documents * 80 / 100);
    for (int i = 0; i < goods; ++i) GoodsDocument(1000 + i);
    for (int i = 0; i < std::max(1, options_.Documents / 20); ++i) EnergyBill(5000 + i);
    CloseBlock("C");
  }

  void BlockD() {
    OpenBlock("D", false);
    for (int i = 0; i < std::max(1, options_.Documents / 10); ++i) TransportDocument(7000 + i);
    for (int i = 0; i < std::max(1, options_.Documents / 20); ++i) TelecomBill(8000 + i);
    CloseBlock("D");
  }

  void BlockE() {
    OpenBlock("E", false);
    Record({"E100", Day(1), Day(LastDay())});
    const int64_t debits = expected_.Debits;
    const int64_t credits = expected_.Credits;
    const int64_t balance = debits - credits;
    Record({"E110", EfdAmount(debits), "0,00", "0,00", "0,00", EfdAmount(credits), "0,00", "0,00",
            "0,00", "0,00", EfdAmount(std::max<int64_t>(balance, 0)), "0,00",
            EfdAmount(std::max<int64_t>(balance, 0)), EfdAmount(std::max<int64_t>(-balance, 0)),
            "0,00"});
    CloseBlock("E");
  }

  void Block9() {
    block_lines_ = 0;
    Record({"9001", "0"});
    std::map<std::string, int> counts = counts_;
    counts["9900"] = static_cast<int>(counts.size()) + 3;  // with 9900, 9990 and 9999 themselves
    counts["9990"] = 1;
    counts["9999"] = 1;
    for (const auto& [record, count] : counts) Record({"9900", record, std::to_string(count)});
    Record({"9990", std::to_string(block_lines_ + 2)});
    Record({"9999", std::to_string(lines_ + 1)});
  }

  static std::string ToLatin1(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
      const auto c = static_cast<unsigned char>(text[i]);
      if (c >= 0xc0 && c < 0xe0 && i + 1 < text.size()) {
        out +=
            static_cast<char>(((c & 0x1f) << 6) | (static_cast<unsigned char>(text[i + 1]) & 0x3f));
        ++i;
      } else {
        out += static_cast<char>(c);
      }
    }
    return out;
  }

  const EfdFileOptions& options_;
  EfdExpected& expected_;
  std::mt19937 random_;
  std::string text_;
  int lines_ = 0;
  int block_lines_ = 0;
  std::map<std::string, int> counts_;
};

}  // namespace

std::string EfdAmount(int64_t cents) {
  const int64_t magnitude = cents < 0 ? -cents : cents;
  char text[32];
  std::snprintf(text, sizeof text, "%s%lld,%02lld", cents < 0 ? "-" : "",
                static_cast<long long>(magnitude / 100), static_cast<long long>(magnitude % 100));
  return text;
}

std::string GenerateEfd(const EfdFileOptions& options, EfdExpected* expected) {
  EfdExpected local;
  return Writer(options, expected != nullptr ? *expected : local).Run();
}

}  // namespace nrw::test_support
