// nrwhost: the command-line host of the report plug-in. See command_line.h for the commands
// and host_errors.h for the exit statuses.
#include <cstdio>
#include <iostream>
#include <new>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

#include "nrwhost/command_line.h"
#include "nrwhost/host_errors.h"
#include "nrwhost/host_process.h"

namespace nrw::nrwhost {
namespace {

// The exit status of a command that ran to its end.
int Execute(const TCommand& command) {
  return std::visit(
      [](const auto& options) {
        using T = std::decay_t<decltype(options)>;
        if constexpr (std::is_same_v<T, TRunOptions>) {
          RunReport(options, std::cout, std::cerr);
        } else if constexpr (std::is_same_v<T, TDialogOptions>) {
          RunDialog(options, std::cout);
        } else if constexpr (std::is_same_v<T, TCheckOptions>) {
          return RunCheck(options, std::cout) ? kExitOk : kExitBookUnfit;
        } else if constexpr (std::is_same_v<T, TInitOptions>) {
          RunInit(options, std::cout);
        } else if constexpr (std::is_same_v<T, TDemoCommandOptions>) {
          RunDemo(options, std::cout);
        } else if constexpr (std::is_same_v<T, TCopyOptions>) {
          RunCopy(options, std::cout);
        } else if constexpr (std::is_same_v<T, TServeOptions>) {
          RunServe(options, std::cout);
        }
        return kExitOk;
      },
      command);
}

int Fail(int status, std::string_view message) {
  std::cout.flush();
  std::cerr << "nrwhost: " << message << std::endl;
  return status;
}

int Main(int argc, char** argv) {
  try {
    const int status = Execute(ParseCommandLine(argc, argv, std::cout));
    std::cout.flush();
    return status;
  } catch (const EUsage& error) {
    return Fail(kExitUsage, error.what());
  } catch (const EReportFailed& error) {
    return Fail(kExitReportFailed, error.what());
  } catch (const std::bad_alloc&) {
    return Fail(kExitReportFailed, "memória insuficiente para concluir o relatório");
  } catch (const std::exception& error) {
    return Fail(kExitReportFailed, error.what());
  } catch (...) {
    return Fail(kExitReportFailed, "erro desconhecido");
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
