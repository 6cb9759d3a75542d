// The dialog values the host accepts for each kind of field of the report's template, the form
// they are handed on in, and the messages of those it refuses.
#include <gtest/gtest.h>

#include <ostream>

#include "nrw/report/dialog_value.h"
#include "nrw/rtl/exceptions.h"
#include "report_fixture.h"

namespace nrw::report::test_support {
namespace {

struct ValueCase {
  const char* field;
  const char* typed;
  const char* accepted;               // nullptr: refused
  std::vector<std::string> mentions;  // what the refusal names
};

void PrintTo(const ValueCase& c, std::ostream* os) {
  *os << c.field << "=" << c.typed;
}

const std::vector<ValueCase>& Cases() {
  static const std::vector<ValueCase> cases = {
      {"pDataInicial", "31/01/2026", "31/01/2026", {}},
      {"pDataInicial", "2026-01-31", "31/01/2026", {}},
      {"pDataInicial", " 1/2/2026 ", "01/02/2026", {}},
      {"pDataInicial", "29/02/2024", "29/02/2024", {}},
      {"pDataInicial",
       "32/01/2026",
       nullptr,
       {"Data inicial (pDataInicial): 32/01/2026 não existe; use dd/mm/aaaa"}},
      {"pDataInicial", "29/02/2026", nullptr, {"não existe"}},
      {"pDataInicial", "2026-13-01", nullptr, {"não existe", "aaaa-mm-dd"}},
      {"pDataInicial", "01/01/26", nullptr, {"não é uma data"}},
      {"pDataInicial", "2026/01/01", nullptr, {"não é uma data"}},
      {"pDataFinal", "", nullptr, {"Data final (pDataFinal): falta o valor"}},
      {"pModelo", "2", "2", {}},
      {"pModelo", "02", "2", {}},
      {"pModelo", " 1", "1", {}},
      {"pModelo",
       "3",
       nullptr,
       {"Modelo (pModelo): 3 não é aceito; use 1 = Detalhado ou 2 = Resumido"}},
      {"pModelo", "detalhado", nullptr, {"Modelo (pModelo): detalhado não é aceito"}},
      {"pOrdenar", "0", "0", {}},
      {"pQuebraPorMovimento", "2", nullptr, {"0 = Não ou 1 = Sim"}},
      {"pTipoMovimento", "1,2", "1,2", {}},
      {"pTipoMovimento", "2", "2", {}},
      {"pTipoMovimento", "1-2", "1-2", {}},
      {"pTipoMovimento", "", "", {}},
      {"pTipoMovimento",
       "3",
       nullptr,
       {"Movimentos (pTipoMovimento): 3 não é aceito", "1 = Entradas ou 2 = Saídas"}},
      {"pTipoMovimento", "1-3", nullptr, {"1-3 não é aceito"}},
      {"pCodigoEstab", "", "", {}},
      {"pCodigoEstab", " 3 ", "3", {}},
      {"pCodigoEstab", "1; 3,5-8", "1,3,5-8", {}},
      {"pCodigoEstab",
       "1;x",
       nullptr,
       {"Estabelecimentos (pCodigoEstab): 1;x não é uma seleção", "5-8"}},
      {"pCodigoCFOP", "5102,6102", "5102,6102", {}},
      {"pCodigoCFOP", "5.102", "5102", {}},
      {"pCodigoCFOP", "5.102.001, 6.102", "5102001,6102", {}},
      {"pCodigoCFOP", "5.101-5.103", "5101-5103", {}},
      {"pCodigoCFOP", "51", nullptr, {"CFOPs (pCodigoCFOP): 51 não é um CFOP", "5.102.001"}},
      {"pCodigoCFOP", "5.10x", nullptr, {"CFOPs (pCodigoCFOP): 5.10x não é uma seleção"}},
      {"pCodigoCFOP", "5.1.02", nullptr, {"5.1.02 não é uma seleção"}},
  };
  return cases;
}

class DialogValueTest : public ::testing::TestWithParam<ValueCase> {
 protected:
  static const TReportTemplate& Template() {
    static const TReportTemplate report_template = LoadReportTemplate(ReportTemplatePath());
    return report_template;
  }
};

TEST_P(DialogValueTest, AcceptsWhatTheDialogTakesAndNamesWhatItRefuses) {
  const ValueCase& c = GetParam();
  const DialogField* field = Template().FindDialogField(c.field);
  ASSERT_NE(field, nullptr) << c.field;
  if (c.accepted != nullptr) {
    EXPECT_EQ(AcceptedDialogValue(*field, c.typed), c.accepted);
    return;
  }
  try {
    const std::string accepted = AcceptedDialogValue(*field, c.typed);
    ADD_FAILURE() << "accepted as '" << accepted << "'";
  } catch (const EConvertError& error) {
    for (const std::string& mention : c.mentions) {
      EXPECT_NE(error.Message().find(mention), std::string::npos) << error.Message();
    }
  }
}

INSTANTIATE_TEST_SUITE_P(ReportTemplate, DialogValueTest, ::testing::ValuesIn(Cases()));

TEST(DialogFieldsOfTheReport, EveryFieldHasACaptionAndEveryIntegerFieldItsChoices) {
  const TReportTemplate report_template = LoadReportTemplate(ReportTemplatePath());
  for (const DialogField& field : report_template.Dialog) {
    SCOPED_TRACE(field.Name);
    EXPECT_NE(field.Caption, field.Name);
    if (field.Kind == TParamKind::pkInteger) {
      EXPECT_FALSE(field.Choices.empty());
    }
    // The template's own default is a value the dialog accepts, in the form it keeps.
    const std::string shown = field.Kind == TParamKind::pkDate
                                  ? DateToStr(field.Default.AsDateTime())
                                  : field.Default.AsString();
    EXPECT_EQ(AcceptedDialogValue(field, shown), shown);
  }
}

}  // namespace
}  // namespace nrw::report::test_support
