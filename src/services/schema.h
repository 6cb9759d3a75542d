// The schema of the input database (src/services/schema.sql, embedded in the library so that an
// installed host needs no file) and its creation by `nrwhost init`.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace nrw {

class IConnection;

// The DDL script: tables and indexes, one statement each.
std::string_view SchemaSQL();
// The tables the script creates, in the order it creates them.
std::vector<std::string> SchemaTables();
// Creates every table and index in one transaction. A database that already holds any of the
// tables raises EDatabaseError naming them and the database; nothing is changed then.
void CreateSchema(IConnection& connection);

}  // namespace nrw
