// The whole of nrwhost but the process's own entry: reads the command line, runs the command
// and turns its failure into the exit status of host_errors.h, with the message on `err`
// (one line, "nrwhost: " first). main calls it; tests call it in-process.
#pragma once

#include <ostream>

namespace nrw::nrwhost {

int RunHostCommand(int argc, char** argv, std::ostream& out, std::ostream& err);

}  // namespace nrw::nrwhost
