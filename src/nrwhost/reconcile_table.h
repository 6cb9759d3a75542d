// The table of `nrwhost reconcile`: on the terminal, one block per file with every compared
// figure, the report's, the file's, the difference and whether they agree; and the same rows as
// a CSV (UTF-8 with a byte order mark, `;`, decimal comma) or an xlsx workbook, written to a
// temporary file beside the destination and renamed into place.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "nrw/book/reconciliation.h"

namespace nrw::nrwhost {

struct TReconcileFile {
  std::string File;
  std::string Source = "EFD";  // what the file's figures come from: "EFD" or "NF-e"
  std::string Heading;
  std::vector<book::TReconciliationRow> Rows;
};

// Prints the table; true when every figure of every file agrees.
bool WriteReconcileTable(const std::vector<TReconcileFile>& files, std::ostream& out);
// EUsage for a name that is neither .csv nor .xlsx (or .xlsx where the build has no xlsx).
void CheckReconcileOutput(const std::string& path);
void WriteReconcileOutput(const std::vector<TReconcileFile>& files, const std::string& path);

}  // namespace nrw::nrwhost
