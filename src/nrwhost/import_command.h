// `nrwhost import`: brings fiscal files into a book. Each path is a file or a folder (read
// recursively); each file is recognised by its content: an EFD ICMS/IPI text (it starts with
// |0000|), an NF-e (nfeProc) or an NF-e event (procEventoNFe). A file named on the command line
// that is none of these is refused; one found in a folder is skipped and counted. EFD files go
// first, then invoices, then events (a cancellation finds its invoice). Each file is imported
// in a transaction of its own, whole or not at all (book/efd_import.h, book/nfe_import.h), with
// a line saying what it brought; a closing line sums them.
//
// Failures (status 2): no --db or no path, a path that does not exist, a file of an unknown
// kind, a malformed file (the message names file, line, record and field), an establishment and
// period imported before without --replace. The files before the failing one stay imported.
#pragma once

#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace nrw::nrwhost {

struct TImportCommandOptions {
  std::string Database;
  std::vector<std::string> Paths;
  std::string Company;  // the code of a company the book does not have yet
  bool Replace = false;
  std::string Cnpjs;    // the own establishments of NF-e, comma-separated; empty: the book's
  std::string CfopMap;  // a CSV of issuer's CFOP -> own CFOP for others' NF-e
};

void RunImport(const TImportCommandOptions& options, std::ostream& out);

// The value of --company: empty for none; EUsage for anything but a positive whole number.
std::optional<int> CompanyOption(const std::string& text);
// The value of --cnpj: CNPJs of 14 digits, separated by commas (punctuation dropped); empty for
// none; EUsage naming the value for another.
std::vector<std::string> CnpjOption(const std::string& text);
// The CFOP map that --cfop-map names; empty for none; EUsage naming file and line.
std::map<int, int> CfopMapOption(const std::string& path);

}  // namespace nrw::nrwhost
