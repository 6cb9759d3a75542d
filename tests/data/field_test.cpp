// Field values: typed columns, conversions in both directions, nulls and the errors that name
// the value, the field and the dataset.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "nrw/data/client_dataset_mem.h"
#include "nrw/rtl/date_time.h"
#include "nrw/rtl/exceptions.h"
#include "table_fixtures.h"

namespace nrw {
namespace {

using test_support::AppendRow;
using test_support::DefineAndCreate;
using ::testing::AllOf;
using ::testing::HasSubstr;

class FieldTest : public ::testing::Test {
 protected:
  void SetUp() override {
    DefineAndCreate(table_, {{"Texto", TFieldType::ftString},
                             {"Pequeno", TFieldType::ftSmallint},
                             {"Inteiro", TFieldType::ftInteger},
                             {"Grande", TFieldType::ftLargeint},
                             {"Valor", TFieldType::ftFloat},
                             {"Data", TFieldType::ftDate},
                             {"Momento", TFieldType::ftDateTime},
                             {"Ativo", TFieldType::ftBoolean}});
  }

  // Writes one value into a fresh row and posts it.
  void WriteOne(const std::string& field, const Variant& value) {
    table_.Append();
    table_.FieldByName(field).SetValue(value);
    table_.Post();
  }

  TnClientDataSetMem table_{"cdsTotal"};
};

TEST_F(FieldTest, FieldsAreFoundByNameWithoutRegardToCase) {
  EXPECT_EQ(&table_.FieldByName("VALOR"), &table_.FieldByName("valor"));
  EXPECT_EQ(table_.FieldByName("vAlOr").Index(), 4);
  EXPECT_EQ(table_.FieldByName("Valor").FieldName(), "Valor");
  EXPECT_EQ(table_.FindField("Nenhum"), nullptr);
}

TEST(FieldNames, CaseFoldsTheUnicodeWay) {
  TnClientDataSetMem table("cdsOperacao");
  DefineAndCreate(table, {{"DESCRIÇÃO", TFieldType::ftString}, {"Saída", TFieldType::ftInteger}});
  EXPECT_EQ(table.FieldByName("descrição").Index(), 0);
  EXPECT_EQ(table.FieldByName("SAÍDA").Index(), 1);
  table.SetIndexFieldNames("saída;Descrição");
  EXPECT_EQ(table.IndexFieldNames(), "saída;Descrição");
}

TEST_F(FieldTest, MissingFieldNamesTheFieldAndTheDataset) {
  try {
    table_.FieldByName("X");
    FAIL() << "no error";
  } catch (const EDatabaseError& e) {
    EXPECT_STREQ(e.what(), "Campo 'X' não encontrado no conjunto de dados 'cdsTotal'.");
  }
}

TEST_F(FieldTest, UnnamedDatasetIsNamedByItsClass) {
  TnClientDataSetMem unnamed;
  DefineAndCreate(unnamed, {{"A", TFieldType::ftInteger}});
  EXPECT_THAT([&] { unnamed.FieldByName("B"); },
              ::testing::ThrowsMessage<EDatabaseError>(HasSubstr("'TnClientDataSetMem'")));
}

TEST_F(FieldTest, FieldByPositionOutOfRangeRaises) {
  EXPECT_THROW(table_.Fields(8), EDatabaseError);
  EXPECT_THROW(table_.Fields(-1), EDatabaseError);
}

struct TextCase {
  const char* Field;
  Variant Written;
  const char* Shown;
};

class FieldTextTest : public FieldTest, public ::testing::WithParamInterface<TextCase> {};

TEST_P(FieldTextTest, ValueReadsBackAsText) {
  WriteOne(GetParam().Field, GetParam().Written);
  EXPECT_EQ(table_.FieldByName(GetParam().Field).AsString(), GetParam().Shown);
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, FieldTextTest,
    ::testing::Values(
        TextCase{"Valor", Variant(501.0), "501"}, TextCase{"Valor", Variant(18.5), "18,5"},
        TextCase{"Valor", Variant(0.1), "0,1"}, TextCase{"Valor", Variant("1234,25"), "1234,25"},
        TextCase{"Inteiro", Variant(-42), "-42"}, TextCase{"Inteiro", Variant("0007"), "7"},
        TextCase{"Inteiro", Variant(5102.0), "5102"},
        TextCase{"Grande", Variant(int64_t{9007199254740993}), "9007199254740993"},
        TextCase{"Pequeno", Variant(-32768), "-32768"},
        TextCase{"Data", Variant(EncodeDate(2024, 2, 29)), "29/02/2024"},
        TextCase{"Data", Variant("2024-03-01"), "01/03/2024"},
        TextCase{"Data", Variant("05/01/2024"), "05/01/2024"},
        TextCase{"Ativo", Variant(true), "True"}, TextCase{"Texto", Variant(12), "12"},
        TextCase{"Texto", Variant("SAÍDA"), "SAÍDA"}));

TEST_F(FieldTest, NullReadsAsZeroEmptyAndFalse) {
  table_.Append();
  table_.Post();  // an explicit post stores the row even with nothing written
  ASSERT_EQ(table_.RecordCount(), 1);
  for (const char* name :
       {"Texto", "Pequeno", "Inteiro", "Grande", "Valor", "Data", "Momento", "Ativo"}) {
    const TField& field = table_.FieldByName(name);
    EXPECT_TRUE(field.IsNull()) << name;
    EXPECT_EQ(field.AsString(), "") << name;
    EXPECT_EQ(field.AsInteger(), 0) << name;
    EXPECT_EQ(field.AsFloat(), 0.0) << name;
    EXPECT_FALSE(field.AsBoolean()) << name;
    EXPECT_TRUE(field.Value().IsNull()) << name;
  }
}

TEST_F(FieldTest, EmptyTextClearsANumberButNotAText) {
  table_.Append();
  table_.FieldByName("Inteiro").SetAsString("  ");
  table_.FieldByName("Texto").SetAsString("");
  table_.Post();
  EXPECT_TRUE(table_.FieldByName("Inteiro").IsNull());
  EXPECT_FALSE(table_.FieldByName("Texto").IsNull());
}

TEST_F(FieldTest, ValueCarriesTheColumnKind) {
  table_.Append();
  table_.FieldByName("Inteiro").SetAsInteger(7);
  table_.FieldByName("Grande").SetAsLargeInt(8);
  table_.FieldByName("Valor").SetAsFloat(2.5);
  table_.FieldByName("Data").SetAsDateTime(EncodeDate(2024, 1, 2));
  table_.FieldByName("Texto").SetAsString("a");
  table_.FieldByName("Ativo").SetAsBoolean(true);
  table_.Post();
  EXPECT_EQ(table_.FieldByName("Inteiro").Value(), Variant(7));
  EXPECT_EQ(table_.FieldByName("Grande").Value(), Variant(int64_t{8}));
  EXPECT_EQ(table_.FieldByName("Valor").Value(), Variant(2.5));
  EXPECT_EQ(table_.FieldByName("Data").Value(), Variant(EncodeDate(2024, 1, 2)));
  EXPECT_EQ(table_.FieldByName("Texto").Value(), Variant("a"));
  EXPECT_EQ(table_.FieldByName("Ativo").Value(), Variant(true));
}

TEST_F(FieldTest, ReadsConvertBetweenKinds) {
  table_.Append();
  table_.FieldByName("Texto").SetAsString(" 42 ");
  table_.FieldByName("Valor").SetAsFloat(2.5);
  table_.FieldByName("Data").SetAsDateTime(EncodeDate(2024, 1, 2));
  table_.FieldByName("Momento").SetAsString("02/01/2024 13:30");
  table_.Post();
  EXPECT_EQ(table_.FieldByName("Texto").AsInteger(), 42);
  EXPECT_EQ(table_.FieldByName("Texto").AsFloat(), 42.0);
  EXPECT_EQ(table_.FieldByName("Valor").AsInteger(), 3);  // half away from zero
  EXPECT_EQ(table_.FieldByName("Data").AsDateTime(), EncodeDate(2024, 1, 2));
  EXPECT_EQ(table_.FieldByName("Momento").AsString(), "02/01/2024 13:30");
  EXPECT_EQ(DateOf(table_.FieldByName("Momento").AsDateTime()), EncodeDate(2024, 1, 2));
}

TEST_F(FieldTest, DateColumnDropsTheTime) {
  table_.Append();
  table_.FieldByName("Data").SetAsDateTime(TDateTime(EncodeDate(2024, 5, 6).Value + 0.75));
  table_.Post();
  EXPECT_EQ(table_.FieldByName("Data").AsDateTime(), EncodeDate(2024, 5, 6));
}

struct BadWrite {
  const char* Field;
  Variant Value;
  const char* Shown;  // how the message shows the value
};

class FieldBadWriteTest : public FieldTest, public ::testing::WithParamInterface<BadWrite> {};

TEST_P(FieldBadWriteTest, RaisesConvertErrorNamingValueFieldAndDataset) {
  const BadWrite& bad = GetParam();
  table_.Append();
  try {
    table_.FieldByName(bad.Field).SetValue(bad.Value);
    FAIL() << "no error for " << bad.Shown;
  } catch (const EConvertError& e) {
    EXPECT_THAT(e.what(),
                AllOf(HasSubstr(std::string("'") + bad.Shown + "'"),
                      HasSubstr(std::string("'") + bad.Field + "'"), HasSubstr("'cdsTotal'")));
  }
  EXPECT_TRUE(table_.FieldByName(bad.Field).IsNull()) << "a failed write leaves the buffer";
}

INSTANTIATE_TEST_SUITE_P(Values, FieldBadWriteTest,
                         ::testing::Values(BadWrite{"Pequeno", Variant(32768), "32768"},
                                           BadWrite{"Pequeno", Variant(40000), "40000"},
                                           BadWrite{"Pequeno", Variant(-32769), "-32769"},
                                           BadWrite{"Pequeno", Variant("40000"), "40000"},
                                           BadWrite{"Inteiro", Variant(int64_t{2147483648}),
                                                    "2147483648"},
                                           BadWrite{"Inteiro", Variant(12.5), "12,5"},
                                           BadWrite{"Inteiro", Variant("abc"), "abc"},
                                           BadWrite{"Inteiro", Variant("1,5"), "1,5"},
                                           BadWrite{"Grande", Variant(1e300), "1E300"},
                                           BadWrite{"Valor", Variant("12x"), "12x"},
                                           BadWrite{"Data", Variant("31/02/2024"), "31/02/2024"},
                                           BadWrite{"Data", Variant(std::nan("")), "NaN"},
                                           BadWrite{"Ativo", Variant("talvez"), "talvez"}));

TEST_F(FieldTest, SmallIntKeepsItsWholeRange) {
  WriteOne("Pequeno", Variant(32767));
  EXPECT_EQ(table_.FieldByName("Pequeno").AsInteger(), 32767);
}

TEST_F(FieldTest, UnreadableTextRaisesConvertErrorNamingIt) {
  WriteOne("Texto", Variant("doze"));
  EXPECT_THAT([&] { table_.FieldByName("Texto").AsInteger(); },
              ::testing::ThrowsMessage<EConvertError>(
                  AllOf(HasSubstr("'doze'"), HasSubstr("'Texto'"), HasSubstr("'cdsTotal'"))));
  EXPECT_THROW(table_.FieldByName("Texto").AsFloat(), EConvertError);
  EXPECT_THROW(table_.FieldByName("Texto").AsDateTime(), EConvertError);
}

TEST_F(FieldTest, LargeValueDoesNotFitAnInteger) {
  WriteOne("Grande", Variant(int64_t{5000000000}));
  EXPECT_EQ(table_.FieldByName("Grande").AsLargeInt(), 5000000000);
  EXPECT_THROW(table_.FieldByName("Grande").AsInteger(), EConvertError);
}

TEST_F(FieldTest, WritingOutsideEditRaisesDatabaseError) {
  WriteOne("Inteiro", Variant(1));
  EXPECT_THAT([&] { table_.FieldByName("Inteiro").SetAsInteger(2); },
              ::testing::ThrowsMessage<EDatabaseError>(
                  AllOf(HasSubstr("'Inteiro'"), HasSubstr("'cdsTotal'"))));
  // The state error wins over a value that would not convert either.
  EXPECT_THROW(table_.FieldByName("Inteiro").SetAsString("abc"), EDatabaseError);
  EXPECT_EQ(table_.FieldByName("Inteiro").AsInteger(), 1);
}

TEST_F(FieldTest, NaNAndInfinityStayReadableAndAreNoNull) {
  WriteOne("Valor", Variant(std::numeric_limits<double>::infinity()));
  EXPECT_EQ(table_.FieldByName("Valor").AsString(), "INF");
  EXPECT_THROW(table_.FieldByName("Valor").AsInteger(), EConvertError);
  WriteOne("Valor", Variant(std::nan("")));
  EXPECT_FALSE(table_.FieldByName("Valor").IsNull());
  EXPECT_TRUE(std::isnan(table_.FieldByName("Valor").AsFloat()));
  table_.Edit();
  table_.FieldByName("Valor").Clear();
  table_.Post();
  EXPECT_TRUE(table_.FieldByName("Valor").IsNull());
}

}  // namespace
}  // namespace nrw
