// Where the platform is built without PostgreSQL's client library (Windows), there is no server
// to copy a book into.
#include "nrw/book/book_copy.h"
#include "nrw/rtl/exceptions.h"

namespace nrw {

TCopySummary CopyBook(IConnection& /*source*/, TPostgreSQLConnection& /*target*/,
                      const TSchemaLayout& /*layout*/, const TCopyProgress& /*progress*/) {
  throw EDatabaseError(
      "Esta versão não copia livros para um servidor PostgreSQL: use nrwhost copy no Linux.");
}

}  // namespace nrw
