// The command line of nrwhost: nine commands (run, dialog, check, init, demo, copy, serve,
// import, reconcile), each with --help, and --help and --version for the program. Parsing only
// reads the options into the command's option record; the commands check the values themselves
// (with messages in the user's language).
//
// Anything that does not parse (an unknown option or command, a stray argument, an option
// without its value, an option given twice) raises EUsage with a one-line message.
#pragma once

#include <ostream>
#include <variant>

#include "nrwhost/check_command.h"
#include "nrwhost/copy_command.h"
#include "nrwhost/demo_command.h"
#include "nrwhost/dialog_command.h"
#include "nrwhost/import_command.h"
#include "nrwhost/init_command.h"
#include "nrwhost/reconcile_command.h"
#include "nrwhost/run_command.h"
#include "nrwhost/serve/serve_command.h"

namespace nrw::nrwhost {

// --help was asked for and has been printed.
struct THelpShown {};

using TCommand = std::variant<THelpShown, TRunOptions, TDialogOptions, TCheckOptions, TInitOptions,
                              TDemoCommandOptions, TCopyOptions, TServeOptions,
                              TImportCommandOptions, TReconcileOptions>;

// Help goes to `out`.
TCommand ParseCommandLine(int argc, const char* const* argv, std::ostream& out);

}  // namespace nrw::nrwhost
