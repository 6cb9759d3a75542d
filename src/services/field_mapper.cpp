// The field mapper binds an object's field references to a dataset's columns by name. It keeps
// no state: the object lists its references (TFieldMapTarget::FieldReferences) and each one is
// pointed at the column of the same name, or cleared when the dataset has none.

#include "nrw/data/dataset.h"
#include "nrw/services/data_services.h"

namespace nrw {

void TFieldMapper::MapearFields(TDataSet& dataset, TFieldMapTarget& target) {
  for (const auto& [name, reference] : target.FieldReferences()) {
    *reference = dataset.FindField(name);
  }
}

TFieldMapper& FieldMapper() {
  static TFieldMapper mapper;
  return mapper;
}

}  // namespace nrw
