// `nrwhost run --jobs N`: the companies printed on N worker processes at a time, joined into one
// report.
//
// Each company is printed by a process of its own, forked from the host once the plug-in, the
// template, the dialog values and the outputs are ready: it opens its own read-only connection
// to the database file, runs the plug-in's Imprimir for that one company on an engine that keeps
// its pages in a file of a scratch folder (engine.h: KeepPages; for a text output, their text
// too, laid out but for the page numbers: KeepText), and exits. Up to N of them run
// at once, the next company starting as one ends, in company order. The host appends each company's
// pages to its own engine in company order as soon as those before it are in, and its Finish
// renders every output from them as one process would: "Página N de M" counted over the whole run,
// the files of each company ("{empresa}") numbered on their own. So every output kind (PDF, text,
// xlsx, CSV) is the same file byte for byte as with one process.
//
// The run reads one moment of the books: on a PostgreSQL server the host's connection exports
// its snapshot and every worker's connection reads inside it (on the server the host reached).
// Through ODBC each worker would read a snapshot of its own: CheckJobsAllowed refuses it, a call
// log (one process's calls) and a build without worker processes (Windows).
//
// Each worker opens the file for itself and so reads the book as it stands then. The host's own
// connection holds one snapshot for the whole run: in a rollback-journal book that keeps every
// writer from committing until the run ends, so the workers read the host's moment; in a WAL
// book a writer may commit meanwhile, and then the run fails (CheckJobsReadOneBook) instead of
// joining pages of two moments of the book.
//
// A company whose print fails stops the run: no company after it is started, and those running
// after it in company order are stopped; the failure of the first company in order that failed
// is raised as EReportFailed with the report's message, and no output is left. The scratch
// folder goes in every case, on success once the joined engine has read it.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "nrw/report/engine.h"
#include "nrw/rtl/date_time.h"
#include "nrwhost/dialog_values.h"
#include "nrwhost/plugin_library.h"

namespace nrw {
class IConnection;
}  // namespace nrw

namespace nrw::nrwhost {

struct TCompanyJobs {
  const TPluginLibrary& Plugin;
  std::string Database;  // a SQLite file or a server URL, which each worker opens read only
  std::vector<TDialogValue> Values;
  TDateTime Emissao;
  bool FireDAC = false;
  int Jobs = 1;
  // Each worker also lays its pages out as text ahead of their numbers, for the text outputs.
  bool Text = false;
  // The host reads the pages themselves, not only their text (an output other than text): else
  // each worker removes them once its text is laid out, so that what they took is let go in the
  // workers, beside each other, not by the host at the end.
  bool Records = true;
  std::function<void(int done, int total)> OnProgress;
  // Work of the host's own that the workers need not wait for (the book's checks): run on a
  // thread of the host's once the first are started, while the host takes in the ends of the
  // workers and lets the next ones go (forked before the thread, each waiting for its slot).
  // What it raises stops every worker and leaves PrintCompaniesInJobs as it was raised, also
  // when a company failed meanwhile. It must not touch `joined`.
  std::function<void()> WhileTheFirstPrint;
};

// False where the build has no worker processes.
bool CompanyJobsAvailable();

// EUsage, with what to do instead, when `jobs` (> 1) processes cannot print this run: a
// database that is not a file, a call log, a build without worker processes.
void CheckJobsAllowed(int jobs, const std::string& database, bool trace);

// EReportFailed when another program committed to the book since the run's connection `run`
// began its snapshot; for after the workers have read. The connection reads a new one after.
void CheckJobsReadOneBook(IConnection& run);

// The folder of the workers' pages; removed, with them, when the last owner lets it go.
class TScratchFolder;

// Prints the companies (codes in report order) as above and appends their pages to `joined`,
// an engine that prints nothing itself, ready for its Finish; the companies' progress is told
// after WhileTheFirstPrint has returned. The pages are read from their
// folder by that Finish: keep the folder returned until then.
[[nodiscard]] std::shared_ptr<const TScratchFolder> PrintCompaniesInJobs(
    const TCompanyJobs& jobs, const std::vector<int64_t>& companies, TReportEngine& joined);

}  // namespace nrw::nrwhost
