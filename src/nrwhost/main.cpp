// nrwhost: the command-line host of the report plug-in. See command_line.h for the commands
// and host_errors.h for the exit statuses.
#include <cstdio>
#include <iostream>
#include <string>
#include <type_traits>
#include <variant>
#include <vector>

#include "nrwhost/command_line.h"
#include "nrwhost/host_errors.h"
#include "nrwhost/host_process.h"

namespace nrw::nrwhost {
namespace {

void Execute(const TCommand& command) {
  std::visit(
      [](const auto& options) {
        using T = std::decay_t<decltype(options)>;
        if constexpr (std::is_same_v<T, TRunOptions>) {
          RunReport(options, std::cout);
        } else if constexpr (std::is_same_v<T, TDialogOptions>) {
          RunDialog(options, std::cout);
        } else if constexpr (std::is_same_v<T, TInitOptions>) {
          RunInit(options, std::cout);
        } else if constexpr (std::is_same_v<T, TDemoCommandOptions>) {
          RunDemo(options, std::cout);
        } else if constexpr (std::is_same_v<T, TCopyOptions>) {
          RunCopy(options, std::cout);
        }
      },
      command);
}

int Main(int argc, char** argv) {
  try {
    Execute(ParseCommandLine(argc, argv, std::cout));
    std::cout.flush();
    return kExitOk;
  } catch (const EUsage& error) {
    std::cout.flush();
    std::cerr << "nrwhost: " << error.what() << std::endl;
    return kExitUsage;
  } catch (const EReportFailed& error) {
    std::cout.flush();
    std::cerr << error.what() << std::endl;
    return kExitReportFailed;
  } catch (const std::exception& error) {
    std::cout.flush();
    std::cerr << "nrwhost: " << error.what() << std::endl;
    return kExitReportFailed;
  }
}

}  // namespace
}  // namespace nrw::nrwhost

int main(int argc, char** argv) {
  nrw::nrwhost::UseUtf8Console();
  std::vector<std::string> arguments = nrw::nrwhost::Utf8Arguments(argc, argv);
  std::vector<char*> pointers;
  for (std::string& argument : arguments) pointers.push_back(argument.data());
  pointers.push_back(nullptr);
  return nrw::nrwhost::Main(static_cast<int>(arguments.size()), pointers.data());
}
