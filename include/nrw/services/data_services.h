// The host's data services: the SQL runner, the selection filter and the field mapper.
// Implemented by services/ (sql_runner.cpp, filter_interval.cpp, ...).
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "nrw/data/client_dataset.h"
#include "nrw/rtl/export.h"
#include "nrw/rtl/variant.h"

namespace nrw {

class IConnection;

// Runs a statement on the connection (the run's default connection when none is given).
// `:name` placeholders are bound by position in order of first appearance of each distinct name
// (a repeated name takes the same value). The result is an open TnClientDataSet (as TDataSet)
// whose column kinds follow the declared column types. Errors raise with the driver's message
// and the statement's first line.
NRW_API std::unique_ptr<TDataSet> ExecutarSQL(std::string_view sql, const TVariantArray& params,
                                              bool abrir = true, bool somente_leitura = true,
                                              int limite = -1, std::string_view nome = {},
                                              IConnection* conexao = nullptr,
                                              bool carregar_tudo = true);
// Re-runs the dataset's statement with new values into the same field objects.
NRW_API void RefreshSQL(TnClientDataSet& dataset, const TVariantArray& params, bool abrir = true);
// Releases the dataset and clears the reference.
NRW_API void DestruirSQL(std::unique_ptr<TnClientDataSet>& dataset);

// A condition for a selection of integer codes ("3", "1,3,5-8", "2; 4"), beginning with
// " and " when `conector` is set, built only from the integers read out of the selection:
// " and (C.CODIGOESTAB in (1,3) or C.CODIGOESTAB between 5 and 8)". `tipo_inclusao` 1 selects
// the listed codes (2 excludes them); `tipo_campo` 3 is integer codes. Any other character
// raises EConvertError naming the selection; an empty selection gives the empty text.
NRW_API std::string FilterInterval(std::string_view colunas, std::string_view selecao,
                                   int tipo_inclusao, bool conector, int tipo_campo);

// The selection's codes as (first, last) intervals, for the same grammar as FilterInterval.
NRW_API std::vector<std::pair<int64_t, int64_t>> ParseSelection(std::string_view selecao);

// An object whose public field references the mapper can bind: each entry names a column.
class NRW_API TFieldMapTarget {
 public:
  virtual ~TFieldMapTarget() = default;
  virtual std::vector<std::pair<std::string_view, TField**>> FieldReferences() = 0;
};

class NRW_API TFieldMapper {
 public:
  // Binds each reference to the dataset's column of the same name (case-insensitive); a
  // reference without a column is set to null.
  void MapearFields(TDataSet& dataset, TFieldMapTarget& target);
};
NRW_API TFieldMapper& FieldMapper();

}  // namespace nrw
