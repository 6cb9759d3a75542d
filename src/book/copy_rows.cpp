#include "book/copy_rows.h"

namespace nrw::book {

TCopyRows::TCopyRows(std::string table, std::vector<std::string> columns)
    : table_(std::move(table)), columns_(std::move(columns)) {}

}  // namespace nrw::book
