// The HTTP side of `nrwhost serve`: what each address answers, and what every request must
// show before it is answered.
//
//   GET  /                          the page (serve_page.h); with ?token=T, T is kept in a
//                                   cookie and the page reloaded without it in the address;
//                                   a browser without one gets a session cookie
//   GET  /app.css, /app.js          its style sheet and script
//   GET  /api/companies             the book's companies (serve_companies.h)
//   GET  /api/dialog                the dialog's fields: caption, kind, default, choices, state
//   POST /api/dialog                {"changes":[{"name","value"}...]}: the fields after the
//                                   changes, played through the report (serve_dialog.h)
//   POST /api/runs                  {"companies":[1,3],"params":{"pModelo":"2",...},
//                                   "trace":false,"description":"..."}: a new run of the
//                                   session, with the call log when trace is true
//   GET  /api/runs                  the session's runs still kept, oldest first
//   GET  /api/runs/ID               a run's state, progress (companies, then pages written),
//                                   message and files
//   POST /api/runs/ID/cancel        cancels it
//   GET  /api/runs/ID/files/KIND    its pdf, txt, xlsx or jsonl (the call log)
//
// Refusals, before any work: every request carries the access token (cookie, X-Nrw-Token
// header or ?token=) or gets 401 (none) or 403 (another); without one (--no-token) the server
// answers only requests whose Host names this machine (a page of another site cannot reach it
// through a name of its own). Every POST carries the page's CSRF token in X-CSRF-Token, comes from
// the page's own origin when the browser names one and sends JSON, else 403 or 415. A body larger
// than MaxBody is 413. A request the server cannot take is 4xx with {"error": message} in
// Portuguese; a failed run's message is the report's own. No text of a request is used as a
// path: runs and their files are found by the run's opaque id and a fixed kind.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace httplib {
class Server;
}

namespace nrw::nrwhost {

class TDialogService;
class TRunQueue;

struct TServeSite {
  std::string Database;     // as given to serve, passed to every run
  std::string DisplayName;  // the database as the page shows it
  std::string AccessToken;  // empty: none asked (--no-token)
  int Port = 0;             // names the cookies
  std::string CsrfToken;
  std::vector<std::string> RunOptions;  // more options of every run (--plugin, --template)
  size_t MaxBody = 64 * 1024;
};

// The routes use the site, the dialog and the queue for the server's lifetime.
void InstallServeRoutes(httplib::Server& server, const TServeSite& site, TDialogService& dialog,
                        TRunQueue& runs);

}  // namespace nrw::nrwhost
