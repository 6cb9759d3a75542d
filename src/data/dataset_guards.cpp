#include "nrw/data/dataset_guards.h"

namespace nrw {

TIndexFieldNamesGuard::TIndexFieldNamesGuard(TDataSet& dataset, std::string_view names)
    : dataset_(dataset), saved_(dataset.IndexFieldNames()) {
  dataset_.SetIndexFieldNames(names);
}

TIndexFieldNamesGuard::~TIndexFieldNamesGuard() {
  // Restoring runs while an error may be passing; it must not replace that error or throw from
  // a destructor. The saved names were valid when saved, so this fails only on a closed table.
  try {
    dataset_.SetIndexFieldNames(saved_);
  } catch (...) {
  }
}

}  // namespace nrw
