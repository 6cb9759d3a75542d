// The host's SQL runner: ExecutarSQL, RefreshSQL and DestruirSQL.
//
// The dataset keeps the statement as written (with its `:name` placeholders) and the
// connection it ran on, so that RefreshSQL runs the same text again with new values and loads
// the rows into the same field objects: field maps bound to them stay valid.
//
// Of ExecutarSQL's flags, `abrir` false only prepares the dataset (no statement runs, no fields
// exist yet); `somente_leitura` and `carregar_tudo` need nothing here, since every result is
// read whole into memory and never written back; `limite` >= 0 caps the rows loaded.

#include <fmt/format.h>

#include <string>

#include "data/named_params.h"
#include "nrw/data/connection.h"
#include "nrw/rtl/exceptions.h"
#include "nrw/rtl/fault_points.h"
#include "nrw/services/data_services.h"

namespace nrw {

namespace {

std::string JoinNames(const std::vector<std::string>& names) {
  std::string result;
  for (const auto& name : names) {
    if (!result.empty()) result += ", ";
    result += ":" + name;
  }
  return result;
}

void RunInto(IConnection& connection, std::string_view sql, const TVariantArray& params,
             TDataSet& dataset, int limit) {
  const TNamedStatement named = TranslateNamedParams(sql, connection);
  if (named.Names.size() != params.size()) {
    throw EDatabaseError(
        fmt::format("O comando tem {} parâmetro(s) ({}), mas foram passados {} valor(es). "
                    "Comando: {}",
                    named.Names.size(), named.Names.empty() ? "nenhum" : JoinNames(named.Names),
                    params.size(), FirstLineOf(sql)));
  }
  connection.Query(named.Text, params, dataset, limit);
}

}  // namespace

std::unique_ptr<TDataSet> ExecutarSQL(std::string_view sql, const TVariantArray& params, bool abrir,
                                      bool /*somente_leitura*/, int limite, std::string_view nome,
                                      IConnection* conexao, bool /*carregar_tudo*/) {
  if (FaultInjected(TFaultSite::ExecutarSQL)) {
    throw EDatabaseError(FaultMessage(TFaultSite::ExecutarSQL));
  }
  IConnection& connection = conexao != nullptr ? *conexao : DefaultConnection();
  auto dataset = std::make_unique<TnClientDataSet>(std::string(nome));
  dataset->SetCommandText(std::string(sql));
  dataset->SetConnection(&connection);
  if (abrir) RunInto(connection, sql, params, *dataset, limite);
  return dataset;
}

void RefreshSQL(TnClientDataSet& dataset, const TVariantArray& params, bool abrir) {
  if (FaultInjected(TFaultSite::RefreshSQL)) {
    throw EDatabaseError(FaultMessage(TFaultSite::RefreshSQL));
  }
  IConnection& connection =
      dataset.Connection() != nullptr ? *dataset.Connection() : DefaultConnection();
  if (dataset.Active()) {
    // The new rows are the whole dataset again: a range or an edit of the old rows is over.
    if (dataset.State() == TDataSetState::dsEdit || dataset.State() == TDataSetState::dsInsert) {
      dataset.Cancel();
    }
    dataset.CancelRange();
    dataset.EmptyDataSet();
  }
  if (abrir) RunInto(connection, dataset.CommandText(), params, dataset, -1);
}

void DestruirSQL(std::unique_ptr<TnClientDataSet>& dataset) {
  dataset.reset();
}

}  // namespace nrw
