// `nrwhost run`: prints the report for the selected companies of a database.
//
// Order of work: the options are checked, the plug-in is loaded, the template read and the
// dialog values checked against it, the database opened read only (and made the run's default
// connection) and its tables and columns checked, the companies selected, the engine built
// below 2 GiB with the dialog values set, the period's dates checked (run_checks.h); then the
// plug-in's Imprimir runs with the engine's 32-bit address and the engine writes its outputs. At
// least one --out or a
// --trace is required: a run that writes nothing is a usage error.
//
// --jobs N (N > 1, several companies) prints each company on a worker process of its own, N at
// a time, and joins their pages (company_jobs.h): the same files as one process. It needs a
// database file and no call log (CheckJobsAllowed).
//
// Failures: EUsage for everything up to the call of Imprimir (options, files, database and its
// tables, columns and dates, companies, dialog names and values); EReportFailed with the message
// exactly as raised for anything Imprimir or the writing of the outputs raises. Outputs are written
// atomically by the engine: a failed run leaves no file and an earlier file of the same name
// untouched.
#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace nrw::nrwhost {

struct TRunOptions {
  std::string Database;              // a SQLite file or a postgresql:// URL
  std::string Companies;             // a selection of company codes; empty: all
  std::vector<std::string> Params;   // NAME=VALUE
  std::vector<std::string> Outputs;  // .pdf, .txt, .xlsx or .csv
  std::string Trace;                 // .jsonl call log; empty: none
  std::string Plugin;                // empty: the installed or built plug-in
  std::string Template;              // empty: the installed or source template
  std::string Now;                   // "dd/mm/yyyy hh:nn"; empty: the current time
  std::string Tables = "mem";        // provider table kind: mem or firedac
  std::string ProgressFile;          // progress lines for another program (progress_file.h)
  std::string Jobs = "1";            // worker processes: a whole number from 1 to 256
};

// Writes one line per file written to `out` and a closing line with the period and the
// companies printed (those printed without movement named apart); warnings about the book go
// to `err`.
void RunReport(const TRunOptions& options, std::ostream& out, std::ostream& err);

}  // namespace nrw::nrwhost
