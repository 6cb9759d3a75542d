#include "nrwhost/host_main.h"

#include <new>
#include <string_view>
#include <type_traits>
#include <variant>

#include "nrwhost/command_line.h"
#include "nrwhost/host_errors.h"
#include "nrwhost/interrupt.h"

namespace nrw::nrwhost {
namespace {

// The exit status of a command that ran to its end.
int Execute(const TCommand& command, std::ostream& out, std::ostream& err) {
  return std::visit(
      [&out, &err](const auto& options) {
        using T = std::decay_t<decltype(options)>;
        if constexpr (std::is_same_v<T, TRunOptions>) {
          RunReport(options, out, err);
        } else if constexpr (std::is_same_v<T, TDialogOptions>) {
          RunDialog(options, out);
        } else if constexpr (std::is_same_v<T, TCheckOptions>) {
          return RunCheck(options, out) ? kExitOk : kExitBookUnfit;
        } else if constexpr (std::is_same_v<T, TInitOptions>) {
          RunInit(options, out);
        } else if constexpr (std::is_same_v<T, TDemoCommandOptions>) {
          RunDemo(options, out);
        } else if constexpr (std::is_same_v<T, TCopyOptions>) {
          RunCopy(options, out);
        } else if constexpr (std::is_same_v<T, TServeOptions>) {
          RunServe(options, out);
        } else if constexpr (std::is_same_v<T, TImportCommandOptions>) {
          RunImport(options, out);
        } else if constexpr (std::is_same_v<T, TReconcileOptions>) {
          return RunReconcile(options, out, err) ? kExitOk : kExitReportFailed;
        }
        return kExitOk;
      },
      command);
}

int Fail(int status, std::string_view message, std::ostream& out, std::ostream& err) {
  out.flush();
  err << "nrwhost: " << message << std::endl;
  return status;
}

// A run stopped by SIGINT or SIGTERM ends as a shell reports a program the signal ended.
int FailureStatus(int status) {
  const int signal_number = TInterruptGuard::Received();
  return signal_number != 0 ? 128 + signal_number : status;
}

}  // namespace

int RunHostCommand(int argc, char** argv, std::ostream& out, std::ostream& err) {
  try {
    const int status = Execute(ParseCommandLine(argc, argv, out), out, err);
    out.flush();
    return status;
  } catch (const EUsage& error) {
    return Fail(FailureStatus(kExitUsage), error.what(), out, err);
  } catch (const EReportFailed& error) {
    return Fail(FailureStatus(kExitReportFailed), error.what(), out, err);
  } catch (const std::bad_alloc&) {
    return Fail(FailureStatus(kExitReportFailed), "memória insuficiente para concluir o relatório",
                out, err);
  } catch (const std::exception& error) {
    return Fail(FailureStatus(kExitReportFailed), error.what(), out, err);
  } catch (...) {
    return Fail(FailureStatus(kExitReportFailed), "erro desconhecido", out, err);
  }
}

}  // namespace nrw::nrwhost
