// nrwhost: the command-line host of the report plug-in. See command_line.h for the commands,
// host_main.h for how they end and host_errors.h for the exit statuses.
#include <iostream>
#include <string>
#include <vector>

#include "nrwhost/host_main.h"
#include "nrwhost/host_process.h"

int main(int argc, char** argv) {
  nrw::nrwhost::UseUtf8Console();
  std::vector<std::string> arguments = nrw::nrwhost::Utf8Arguments(argc, argv);
  std::vector<char*> pointers;
  for (std::string& argument : arguments) pointers.push_back(argument.data());
  pointers.push_back(nullptr);
  return nrw::nrwhost::RunHostCommand(static_cast<int>(arguments.size()), pointers.data(),
                                      std::cout, std::cerr);
}
