#include <type_traits>

#include "book/copy_rows.h"
#include "data/pg_copy.h"
#include "nrw/data/postgresql_connection.h"

namespace nrw::book {

void TCopyRows::Flush(IConnection& connection) {
  if (rows_ == 0) return;
  TPgCopyIn copy(*AsPostgreSQL(connection), table_, columns_);
  size_t column = 0;
  for (const TCopyValue& value : values_) {
    std::visit(
        [&copy](const auto& v) {
          using T = std::decay_t<decltype(v)>;
          if constexpr (std::is_same_v<T, std::monostate>) {
            copy.AddNull();
          } else if constexpr (std::is_same_v<T, int64_t>) {
            copy.AddInt64(v);
          } else if constexpr (std::is_same_v<T, double>) {
            copy.AddDouble(v);
          } else {
            copy.AddText(v);
          }
        },
        value);
    if (++column == columns_.size()) {
      copy.EndRow();
      column = 0;
    }
  }
  copy.Finish();
  values_.clear();
  rows_ = 0;
}

bool TakesCopy(IConnection& connection) {
  return AsPostgreSQL(connection) != nullptr;
}

}  // namespace nrw::book
