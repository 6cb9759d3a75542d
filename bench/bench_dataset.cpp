// Dataset layer speed, at 10,000 and 1,000,000 rows:
// - sorting on three fields (Integer, String, Float) through SetIndexFieldNames, next to
//   std::stable_sort of the same keys in a plain vector of structs;
// - SetRange on a document key and a walk of its tax rows (100,000 per run, random keys);
// - FindKey on the document index with a text, an Integer and a Double (1,000,000 per run).
// Range and key searches report the time of one operation; goals: at 1,000,000 rows within 2x of
// the time at 10,000, and the 1,000,000-row sort within 3x of std::stable_sort.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "data/record_loader.h"
#include "nrw/data/client_dataset_mem.h"
#include "nrw/data/fd_mem_table.h"

namespace nrw {
namespace {

constexpr uint32_t kSeed = 20240531;

// ---------------------------------------------------------------------------------------------
// Sorting on three fields

struct SortRow {
  int32_t Code;
  std::string Name;
  double Value;
};

std::string RandomName(std::mt19937& random) {
  static const char* const kSyllables[] = {"ca", "sa", "ma",  "ri",  "no", "te", "lu", "bo",
                                           "ze", "pi", "dor", "ter", "vi", "ga", "fe", "qu"};
  std::uniform_int_distribution<int> syllable(0, 15);
  std::uniform_int_distribution<int> count(2, 6);
  std::string name;
  const int n = count(random);
  for (int i = 0; i < n; ++i) name += kSyllables[syllable(random)];
  name[0] = static_cast<char>(name[0] - 'a' + 'A');
  return name;
}

// Codes repeat (a tenth as many as rows), names repeat within a code now and then, values break
// the remaining ties.
std::vector<SortRow> MakeSortRows(int rows) {
  std::mt19937 random(kSeed);
  std::uniform_int_distribution<int32_t> code(0, std::max(1, rows / 10));
  std::uniform_int_distribution<int> cents(0, 1000000);
  std::vector<SortRow> result;
  result.reserve(static_cast<size_t>(rows));
  for (int i = 0; i < rows; ++i) {
    result.push_back({code(random), RandomName(random), cents(random) / 100.0});
  }
  return result;
}

struct SortFixture {
  std::vector<SortRow> Rows;
  TnClientDataSetMem Table{"cdsOrdenar"};

  explicit SortFixture(int rows) : Rows(MakeSortRows(rows)) {
    Table.FieldDefs().Add("CODIGO", TFieldType::ftInteger);
    Table.FieldDefs().Add("NOME", TFieldType::ftString, 60);
    Table.FieldDefs().Add("VALOR", TFieldType::ftFloat);
    Table.CreateDataSet();
    TRecordLoader loader(Table);
    for (const SortRow& row : Rows) {
      loader.SetInteger(0, row.Code);
      loader.SetString(1, row.Name);
      loader.SetFloat(2, row.Value);
      loader.Post();
    }
    loader.Finish();
  }
};

SortFixture& SortData(int rows) {
  static std::map<int, std::unique_ptr<SortFixture>> fixtures;
  auto& fixture = fixtures[rows];
  if (!fixture) fixture = std::make_unique<SortFixture>(rows);
  return *fixture;
}

void BM_SetIndexFieldNames3(benchmark::State& state) {
  SortFixture& data = SortData(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    state.PauseTiming();
    data.Table.SetIndexFieldNames("");
    state.ResumeTiming();
    data.Table.SetIndexFieldNames("CODIGO;NOME;VALOR");
    data.Table.First();  // a new order is sorted when first used
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_StdStableSort3(benchmark::State& state) {
  const SortFixture& data = SortData(static_cast<int>(state.range(0)));
  std::vector<SortRow> rows;
  for (auto _ : state) {
    state.PauseTiming();
    rows = data.Rows;
    state.ResumeTiming();
    std::stable_sort(rows.begin(), rows.end(), [](const SortRow& a, const SortRow& b) {
      return std::tie(a.Code, a.Name, a.Value) < std::tie(b.Code, b.Name, b.Value);
    });
    benchmark::DoNotOptimize(rows.data());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

// ---------------------------------------------------------------------------------------------
// Ranges: tax rows of documents, one to five per document

struct DocumentKey {
  const char* Origem;
  int32_t Estab;
  double Chave;
};

struct RangeFixture {
  TnFDMemTable Table{"cdsImposto"};
  std::vector<DocumentKey> Keys;  // every document, in random order

  explicit RangeFixture(int rows) {
    Table.FieldDefs().Add("ORIGEM", TFieldType::ftString, 1);
    Table.FieldDefs().Add("CODIGOESTAB", TFieldType::ftInteger);
    Table.FieldDefs().Add("CHAVELCTOFIS", TFieldType::ftFloat);
    Table.FieldDefs().Add("ALIQIMPOSTO", TFieldType::ftFloat);
    Table.FieldDefs().Add("VALORCONTABIL", TFieldType::ftFloat);
    Table.CreateDataSet();
    std::mt19937 random(kSeed);
    std::uniform_int_distribution<int> per_document(1, 5);
    std::uniform_int_distribution<int32_t> estab(1, 20);
    std::uniform_int_distribution<int> cents(1, 10000000);
    TRecordLoader loader(Table);
    int written = 0;
    for (int document = 1; written < rows; ++document) {
      const DocumentKey key{document % 2 == 0 ? "A" : "B", estab(random),
                            static_cast<double>(document)};
      Keys.push_back(key);
      const int lines = std::min(per_document(random), rows - written);
      for (int line = 0; line < lines; ++line, ++written) {
        loader.SetString(0, key.Origem);
        loader.SetInteger(1, key.Estab);
        loader.SetFloat(2, key.Chave);
        loader.SetFloat(3, 4.0 * line);
        loader.SetFloat(4, cents(random) / 100.0);
        loader.Post();
      }
    }
    loader.Finish();
    Table.SetIndexFieldNames("ORIGEM;CODIGOESTAB;CHAVELCTOFIS;ALIQIMPOSTO");
    std::shuffle(Keys.begin(), Keys.end(), random);
  }
};

RangeFixture& RangeData(int rows) {
  static std::map<int, std::unique_ptr<RangeFixture>> fixtures;
  auto& fixture = fixtures[rows];
  if (!fixture) fixture = std::make_unique<RangeFixture>(rows);
  return *fixture;
}

// Operations run untimed before the measured ones, so that the first measured run does not pay
// for cold caches and page mappings left by building the tables.
constexpr int kWarmUpOperations = 50000;

// One range of a document's tax rows, walked as the detail lines walk it; returns the rows seen.
int RangeAndWalk(RangeFixture& data, TField& valor, size_t& next) {
  const DocumentKey& key = data.Keys[next];
  next = next + 1 == data.Keys.size() ? 0 : next + 1;
  const TVariantArray range{key.Origem, key.Estab, key.Chave};
  data.Table.SetRange(range, range, false, false);
  double sum = 0.0;
  int rows = 0;
  for (; !data.Table.Eof(); data.Table.Next()) {
    sum += valor.AsFloat();
    ++rows;
  }
  benchmark::DoNotOptimize(sum);
  return rows;
}

void BM_SetRangeAndWalk(benchmark::State& state) {
  RangeFixture& data = RangeData(static_cast<int>(state.range(0)));
  TField& valor = data.Table.FieldByName("VALORCONTABIL");
  size_t next = data.Keys.size() / 2;
  for (int i = 0; i < kWarmUpOperations; ++i) RangeAndWalk(data, valor, next);
  next = 0;
  int64_t walked = 0;
  for (auto _ : state) walked += RangeAndWalk(data, valor, next);
  data.Table.CancelRange();
  state.counters["rows_per_range"] =
      benchmark::Counter(static_cast<double>(walked) / static_cast<double>(state.iterations()));
}

// ---------------------------------------------------------------------------------------------
// Key search: documents, unique on ORIGEM;CODIGOESTAB;CHAVELCTOFIS

struct FindFixture {
  TnClientDataSetMem Table{"cdsDocFiscal"};
  std::vector<DocumentKey> Keys;  // 1,000,000 keys of random rows

  explicit FindFixture(int rows) {
    Table.FieldDefs().Add("ORIGEM", TFieldType::ftString, 1);
    Table.FieldDefs().Add("CODIGOESTAB", TFieldType::ftInteger);
    Table.FieldDefs().Add("CHAVELCTOFIS", TFieldType::ftFloat);
    Table.FieldDefs().Add("NUMERONF", TFieldType::ftInteger);
    Table.CreateDataSet();
    std::mt19937 random(kSeed);
    std::uniform_int_distribution<int32_t> estab(1, 20);
    std::vector<DocumentKey> all;
    all.reserve(static_cast<size_t>(rows));
    TRecordLoader loader(Table);
    for (int row = 0; row < rows; ++row) {
      const DocumentKey key{row % 2 == 0 ? "A" : "B", estab(random),
                            static_cast<double>(row / 2 + 1)};
      all.push_back(key);
      loader.SetString(0, key.Origem);
      loader.SetInteger(1, key.Estab);
      loader.SetFloat(2, key.Chave);
      loader.SetInteger(3, 100000 + row);
      loader.Post();
    }
    loader.Finish();
    Table.SetIndexFieldNames("ORIGEM;CODIGOESTAB;CHAVELCTOFIS");
    std::uniform_int_distribution<size_t> pick(0, all.size() - 1);
    Keys.reserve(1000000);
    for (int i = 0; i < 1000000; ++i) Keys.push_back(all[pick(random)]);
  }
};

FindFixture& FindData(int rows) {
  static std::map<int, std::unique_ptr<FindFixture>> fixtures;
  auto& fixture = fixtures[rows];
  if (!fixture) fixture = std::make_unique<FindFixture>(rows);
  return *fixture;
}

bool FindNextKey(FindFixture& data, size_t& next) {
  const DocumentKey& key = data.Keys[next];
  next = next + 1 == data.Keys.size() ? 0 : next + 1;
  return data.Table.FindKey({key.Origem, key.Estab, key.Chave});
}

void BM_FindKey(benchmark::State& state) {
  FindFixture& data = FindData(static_cast<int>(state.range(0)));
  size_t next = data.Keys.size() / 2;
  for (int i = 0; i < kWarmUpOperations; ++i) FindNextKey(data, next);
  next = 0;
  int64_t found = 0;
  for (auto _ : state) found += FindNextKey(data, next) ? 1 : 0;
  if (found != state.iterations()) state.SkipWithError("a key of an existing row was not found");
}

constexpr int kSizes[] = {10000, 1000000};

BENCHMARK(BM_SetIndexFieldNames3)->Arg(kSizes[0])->Arg(kSizes[1])->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StdStableSort3)->Arg(kSizes[0])->Arg(kSizes[1])->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SetRangeAndWalk)->Arg(kSizes[0])->Arg(kSizes[1])->Iterations(100000);
BENCHMARK(BM_FindKey)->Arg(kSizes[0])->Arg(kSizes[1])->Iterations(1000000);

// Every table is built before the first measurement, so that no building (and no freeing of the
// memory it used) falls between two measured runs.
void BuildFixtures() {
  for (const int rows : kSizes) {
    SortData(rows);
    RangeData(rows);
    FindData(rows);
  }
}

}  // namespace
}  // namespace nrw

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  nrw::BuildFixtures();
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
