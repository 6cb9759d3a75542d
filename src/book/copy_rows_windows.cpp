// Without libpq no connection takes COPY: an import writes its rows with INSERT.
#include "book/copy_rows.h"

namespace nrw::book {

void TCopyRows::Flush(IConnection&) {
  values_.clear();
  rows_ = 0;
}

bool TakesCopy(IConnection&) {
  return false;
}

}  // namespace nrw::book
