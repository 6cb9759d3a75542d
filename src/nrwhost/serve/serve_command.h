// `nrwhost serve`: the report as a small web application on this machine. A page in the
// browser shows the book's companies and the report's dialog, plays the dialog's rules live
// through the plug-in and prints, each run in a child process of its own (serve_runs.h), with
// its progress, its outputs (PDF shown in the page, text, spreadsheet, call log) and the
// report's own message when it fails. serve_http.h lists the addresses and the refusals.
//
// It listens on 127.0.0.1:8080 unless --listen says otherwise, and every request needs a random
// access token, printed once at start in the page's address (?token=..., then kept in a cookie
// of the browser): any other user of the machine can reach a loopback port too. --no-token
// drops it on a loopback address only. Finished runs keep their files for --keep seconds and
// within --keep-bytes together, the oldest going first. The plug-in, the template and the
// database are checked before it listens (usage errors as for `run`). Ctrl-C (or SIGTERM) ends
// it: the runs still going are cancelled and every run's folder removed.
//
// On Windows the command says it is not available there (the runs are POSIX processes).
#pragma once

#include <ostream>
#include <string>

namespace nrw::nrwhost {

struct TServeOptions {
  std::string Database;
  std::string Listen = "127.0.0.1:8080";
  bool NoToken = false;
  bool Token = false;            // the default; the option stays for the command lines that give it
  int MaxRuns = 2;               // runs printing at once
  int Keep = 1800;               // seconds a finished run keeps its files
  std::string KeepBytes = "1G";  // the files of finished runs together: 512M, 2G, 100000...
  std::string Now;       // emission of every run and the dialog's day; empty: the clock, each time
  std::string Plugin;    // empty: the installed or built plug-in
  std::string Template;  // empty: the installed or source template
};

// Prints the page's address to `out` and serves until told to stop.
void RunServe(const TServeOptions& options, std::ostream& out);

}  // namespace nrw::nrwhost
