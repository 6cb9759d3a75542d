#include "nrwhost/run_command.h"

#include <fmt/format.h>

#include <exception>
#include <functional>
#include <memory>
#include <sstream>
#include <utility>
#include <vector>

#include "nrw/report/atomic_file.h"
#include "nrw/report/engine.h"
#include "nrw/report/output_target.h"
#include "nrw/report/report_outputs.h"
#include "nrw/rtl/file_path.h"
#include "nrw/rtl/low_memory.h"
#include "nrw/rtl/string_conv.h"
#include "nrw/rtl/text.h"
#include "nrw/services/dm_power_param.h"
#include "nrw/services/power_param.h"
#include "nrwhost/checks_beside.h"
#include "nrwhost/code_ranges.h"
#include "nrwhost/companies.h"
#include "nrwhost/company_jobs.h"
#include "nrwhost/database_session.h"
#include "nrwhost/database_target.h"
#include "nrwhost/dialog_values.h"
#include "nrwhost/emission_time.h"
#include "nrwhost/host_errors.h"
#include "nrwhost/interrupt.h"
#include "nrwhost/plugin_library.h"
#include "nrwhost/progress.h"
#include "nrwhost/progress_file.h"
#include "nrwhost/report_setup.h"
#include "nrwhost/run_checks.h"
#include "nrwhost/tax_kind_choices.h"
#include "nrwhost/values_on_the_read.h"

namespace nrw::nrwhost {
namespace {

void CheckSomethingToWrite(const TRunOptions& options) {
  if (options.Outputs.empty() && options.Trace.empty()) {
    throw EUsage(
        "nada a gravar: indique ao menos uma saída --out ARQUIVO.pdf|.txt|.xlsx|.csv ou --trace "
        "ARQUIVO.jsonl");
  }
}

void CheckDatabaseGiven(const TRunOptions& options) {
  if (options.Database.empty()) throw EUsage("indique o banco de dados com --db");
}

constexpr int kMaxJobs = 256;

int ParseJobs(const TRunOptions& options) {
  int64_t jobs = 0;
  if (!TryStrToInt64(options.Jobs, jobs) || jobs < 1 || jobs > kMaxJobs) {
    throw EUsage(
        fmt::format("--jobs: número inválido: '{}' (use de 1 a {})", options.Jobs, kMaxJobs));
  }
  CheckJobsAllowed(static_cast<int>(jobs), options.Database, !options.Trace.empty());
  return static_cast<int>(jobs);
}

// True for the FireDAC kind of provider tables.
bool ParseTableKind(const std::string& text) {
  if (SameText(text, "mem")) return false;
  if (SameText(text, "firedac")) return true;
  throw EUsage(
      fmt::format("--tables: tipo de tabela desconhecido: '{}' (use mem ou firedac)", text));
}

// `show_progress`: the terminal's bar and the progress file, whoever prints the companies.
using TShowProgress = std::function<void(int done, int total)>;
using TShowWriting = std::function<void(int written, int pages)>;

TReportEngineSettings EngineSettings(const TRunOptions& options, TDateTime emission,
                                     const TShowProgress& show_progress,
                                     const TShowWriting& show_writing,
                                     const std::function<void()>& check_continue) {
  TReportEngineSettings settings;
  for (const std::string& output : options.Outputs)
    settings.Outputs.push_back(PathFromUtf8(output));
  settings.Trace = PathFromUtf8(options.Trace);
  settings.Emissao = emission;
  settings.OnProgress = [show_progress, check_continue](int done, int total) {
    show_progress(done, total);
    check_continue();
  };
  settings.CheckContinue = check_continue;
  settings.OnRendering = show_writing;
  settings.LookupCompany = [](int codigo) { return LookupCompany(codigo); };
  return settings;
}

// Every file the run writes, looked at before the book is read (output_target.h): a target
// that cannot be written, or two that are one file, end the run before any work, with nothing
// created. A file per company is looked at in its folder now, and by its own name once the
// companies are known (CheckCompanyTargets).
// The files the run reads: a target that is one of them is refused. A book on a server has none.
std::vector<std::filesystem::path> InputsOf(const TRunOptions& options) {
  return {PathFromUtf8(options.Database), PluginPathFor(options.Plugin),
          TemplatePathFor(options.Template)};
}

std::vector<report::OutputTarget> CheckRunTargets(const TRunOptions& options,
                                                  const report::TReportTemplate& report_template) {
  std::vector<report::OutputTarget> targets;
  for (const std::string& output : options.Outputs) {
    const std::filesystem::path path = PathFromUtf8(output);
    report::CheckOutputName(report_template, path);
    if (report::HasCompanyPlaceholder(path)) {
      report::InspectOutputTarget(report::FileOfCompany(path, 0));
    } else {
      targets.push_back(report::InspectOutputTarget(path));
    }
  }
  for (const std::string& other : {options.Trace, options.ProgressFile}) {
    if (!other.empty()) targets.push_back(report::InspectOutputTarget(PathFromUtf8(other)));
  }
  report::CheckDistinctTargets(targets);
  report::CheckNoInputReplaced(targets, InputsOf(options));
  return targets;
}

void CheckCompanyTargets(const TRunOptions& options, std::vector<report::OutputTarget> targets,
                         const std::vector<int64_t>& codes) {
  bool per_company = false;
  for (const std::string& output : options.Outputs) {
    const std::filesystem::path path = PathFromUtf8(output);
    if (!report::HasCompanyPlaceholder(path)) continue;
    per_company = true;
    for (const int64_t code : codes) {
      targets.push_back(report::InspectOutputTarget(report::FileOfCompany(path, code), false));
    }
  }
  if (!per_company) return;
  report::CheckDistinctTargets(targets);
  report::CheckNoInputReplaced(targets, InputsOf(options));
}

// Whether the run writes text: the workers then lay their pages out as text too (the layout
// of a page's text is most of the work of writing it).
bool WritesText(const TRunOptions& options) {
  for (const std::string& output : options.Outputs) {
    if (report::IsTextOutput(PathFromUtf8(output))) return true;
  }
  return false;
}

// Whether the run writes text alone: the host then reads only the text the workers laid out.
bool WritesOnlyText(const TRunOptions& options) {
  for (const std::string& output : options.Outputs) {
    if (!report::IsTextOutput(PathFromUtf8(output))) return false;
  }
  return options.Trace.empty();
}

std::string CountText(int count, const char* one, const char* many) {
  return count == 1 ? fmt::format("1 {}", one) : fmt::format("{} {}", count, many);
}

// "12 páginas"; a spreadsheet's "340 linhas em 2 planilhas", a CSV's "340 linhas".
std::string ExtentText(const TWrittenFile& file) {
  if (!file.Sheet) return CountText(file.Pages, "página", "páginas");
  const std::string rows = CountText(file.Rows, "linha", "linhas");
  if (file.Sheets == 0) return rows;
  return rows + " em " + CountText(file.Sheets, "planilha", "planilhas");
}

// "Período de 01/01/2026 a 31/03/2026; empresas impressas: 1-3 (sem movimento: 2)."
std::string PrintedText(TReportEngine& engine) {
  std::vector<int> printed;
  std::vector<int> without;
  for (const TCompanyPrinted& company : engine.CompaniesPrinted()) {
    printed.push_back(company.Codigo);
    if (!company.Movement) without.push_back(company.Codigo);
  }
  const std::string period =
      fmt::format("Período de {} a {}", engine.GetParams().Param("pDataInicial").AsString(),
                  engine.GetParams().Param("pDataFinal").AsString());
  if (printed.empty()) return period + "; nenhuma empresa impressa.";
  std::string text = fmt::format("{}; {}: {}", period,
                                 printed.size() == 1 ? "empresa impressa" : "empresas impressas",
                                 CodeRangesText(printed, ", "));
  if (!without.empty()) text += fmt::format(" (sem movimento: {})", CodeRangesText(without, ", "));
  return text + ".";
}

// What the run says it wrote, composed before the files are put in place: nothing can fail
// after them.
std::string WrittenText(const TRunOptions& options, TReportEngine& engine) {
  std::string text;
  for (const TWrittenFile& file : engine.WrittenFiles()) {
    text += fmt::format("Relatório gravado em {} ({}).\n", PathToUtf8(file.Path), ExtentText(file));
  }
  if (!options.Trace.empty()) {
    text += fmt::format("Registro de chamadas gravado em {}.\n", options.Trace);
  }
  return text + PrintedText(engine) + '\n';
}

}  // namespace

void RunReport(const TRunOptions& options, std::ostream& out, std::ostream& err) {
  CheckDatabaseGiven(options);
  CheckSomethingToWrite(options);
  const TDateTime emission = EmissionFor(options.Now);
  const bool firedac = ParseTableKind(options.Tables);
  const int jobs = ParseJobs(options);

  // Declared in the order of their lifetimes: the plug-in outlives everything it touches.
  const TPluginLibrary plugin(PluginPathFor(options.Plugin));
  // A plug-in without its report class would print nothing at all; dialog and serve refuse it.
  plugin.ClassDll();
  report::TReportTemplate report_template = LoadTemplate(TemplatePathFor(options.Template));
  // The tax field takes any code until the book's kinds are known.
  OfferTaxKinds(report_template, std::nullopt);
  std::vector<TDialogValue> values = AcceptedDialogValues(report_template, options.Params);
  // Ctrl-C or SIGTERM stops the run at its next page or company and leaves no output; on a
  // server it also cancels the running statement instead of leaving it to run on. From before
  // the first file is made, so that no signal can leave one behind.
  const TInterruptGuard interrupt;
  // Every output is known writable before any work starts.
  const std::vector<report::OutputTarget> targets =
      AsUsage([&] { return CheckRunTargets(options, report_template); });
  // A signal while the book is checked ends the run as it does while the report prints.
  const auto unless_interrupted = [](auto&& step) {
    try {
      return step();
    } catch (const std::exception& error) {
      if (!TInterruptGuard::Interrupted()) throw;
      throw EReportFailed(fmt::format("{}: {}", TInterruptGuard::InterruptedText(), error.what()));
    }
  };
  const TDatabaseSession database(options.Database, true);
  unless_interrupted([&] { CheckBookStructureFor(database.Connection(), options.Database); });
  // The tax field offers the book's kinds: the values are checked again against them.
  const auto tax_kinds = unless_interrupted([&] {
    return OnDatabase(options.Database, [&] { return ReadTaxKinds(database.Connection()); });
  });
  OfferTaxKinds(report_template, tax_kinds);
  values = AcceptedDialogValues(report_template, options.Params);
  const auto empresas = unless_interrupted([&] {
    return OnDatabase(options.Database, [&] { return SelectCompanies(options.Companies); });
  });
  AsUsage([&] { CheckCompanyTargets(options, targets, CompanyCodes(*empresas)); });
  TProgressBar progress;
  TProgressFile progress_file(PathFromUtf8(options.ProgressFile));
  // The tax rows' values judged on the print's own read where it reads all the check reads;
  // before `beside`, whose thread uses it till it ends.
  std::unique_ptr<TValuesOnTheRead> values_on_the_read;
  // The period's checks when they run beside the print (TChecksBeside): the progress waits for
  // them, so that their warnings come first, and a check that fails stops the print.
  std::unique_ptr<TChecksBeside> beside;
  // Every step, in order: the progress file is read as a sequence (serve shows each).
  std::vector<std::pair<int, int>> held_progress;
  const auto show_now = [&progress, &progress_file](int done, int total) {
    progress.Update(done, total);
    progress_file.Update(done, total);
  };
  const auto release_held_progress = [&] {
    beside->Report(err);
    for (const auto& [done, total] : held_progress) show_now(done, total);
    held_progress.clear();
  };
  const TShowProgress show_progress = [&](int done, int total) {
    if (beside != nullptr) {
      if (!beside->Done()) {
        held_progress.emplace_back(done, total);
        return;
      }
      release_held_progress();
    }
    show_now(done, total);
  };
  const auto check_continue = [&beside, &err] {
    TInterruptGuard::CheckNotInterrupted();
    if (beside != nullptr && beside->Failed()) beside->Report(err);
  };
  const auto engine = AsUsage([&] {
    return MakeLow<TReportEngine>(
        std::move(report_template), *empresas,
        EngineSettings(
            options, emission, show_progress,
            [&progress_file](int written, int pages) { progress_file.Writing(written, pages); },
            check_continue));
  });
  for (const TDialogValue& value : values) SetDialogValue(engine->GetParams(), value);
  for (const std::string& text : IgnoredDialogValues(engine->Template(), engine->GetParams())) {
    err << "nrwhost: aviso: " << text << '\n';
  }
  SetUsaFireDACPadrao(firedac);
  // The provider reads the tax rows of the dialog's kind; the page header names it.
  const TTaxSelection tax = AsUsage([&] { return TaxSelectionOf(engine->GetParams(), tax_kinds); });
  SetTaxSelection(tax);
  const std::vector<int64_t> codes = CompanyCodes(*empresas);
  TRunScope scope = RunScopeOf(codes, engine->Template(), engine->GetParams());
  scope.TaxKind = tax.Code;
  scope.TaxText = tax.Text;
  // Reads nothing of the engine's: it may run while the report prints.
  const auto check_the_period_on = [&options, &unless_interrupted, scope](IConnection& connection,
                                                                          std::ostream& said) {
    unless_interrupted([&] {
      CheckPeriodDatesFor(connection, scope, options.Database);
      CheckPeriodValuesFor(connection, scope, options.Database, said);
      WarnAboutTheRun(connection, options.Database, scope, said);
    });
  };
  const auto check_the_period = [&] {
    if (!codes.empty()) check_the_period_on(database.Connection(), err);
  };
  const bool in_jobs = jobs > 1 && codes.size() > 1;
  const auto check_beside_the_read = [&options, &unless_interrupted, scope, &values_on_the_read](
                                         IConnection& connection, std::ostream&) {
    unless_interrupted([&] {
      CheckPeriodDatesFor(connection, scope, options.Database);
      values_on_the_read->CheckEntries(connection);
      WarnAboutTheRun(connection, options.Database, scope, values_on_the_read->Later());
    });
  };
  // Worker processes print while the host checks the period (they read the same snapshot and
  // write nothing a failed check would leave): a check that fails still ends the run with its
  // own error, and its warnings come before any progress. One process prints while a thread
  // checks, where a reader of the same moment can be had; else it checks first.
  if (!in_jobs && !codes.empty()) {
    if (TaxRowsReadWhole(scope)) {
      values_on_the_read = std::make_unique<TValuesOnTheRead>(scope, codes, options.Database);
      beside = TChecksBeside::Start(database.Connection(), check_beside_the_read);
      if (beside == nullptr) values_on_the_read.reset();
    } else {
      beside = TChecksBeside::Start(database.Connection(), check_the_period_on);
    }
    if (beside == nullptr) check_the_period();
  }
  std::exception_ptr check_failure;
  // The checks beside the print, its values judged on its read: their failure is the run's.
  const auto report_the_checks = [&] {
    beside->Report(err);
    if (values_on_the_read == nullptr || TInterruptGuard::Interrupted()) return;
    std::ostringstream said;
    unless_interrupted([&] { values_on_the_read->Judge(*beside, said); });
    if (said.tellp() > 0) {
      progress.Finish();  // the warnings start on a clean line
      err << said.str();
    }
  };

  // The workers' pages, read by the engine's Finish.
  std::shared_ptr<const TScratchFolder> worker_pages;
  std::string written;
  try {
    if (in_jobs) {
      const auto check_beside_the_workers = [&] {
        try {
          check_the_period();
        } catch (...) {
          check_failure = std::current_exception();
          throw;
        }
      };
      const TCompanyJobs company_jobs{plugin,
                                      options.Database,
                                      values,
                                      emission,
                                      firedac,
                                      jobs,
                                      WritesText(options),
                                      !WritesOnlyText(options),
                                      show_progress,
                                      check_beside_the_workers};
      worker_pages = PrintCompaniesInJobs(company_jobs, codes, *engine);
      CheckJobsReadOneBook(database.Connection());
    } else {
      plugin.Imprimir(AddressToInt32(static_cast<TnrwReport*>(engine.get())));
      if (beside != nullptr) release_held_progress();
      if (values_on_the_read != nullptr) {
        try {
          report_the_checks();
        } catch (...) {
          check_failure = std::current_exception();
          throw;
        }
      }
    }
    TInterruptGuard::CheckNotInterrupted();
    engine->Seal();
    written = WrittenText(options, *engine);
    TInterruptGuard::CheckNotInterrupted();
    engine->Commit();
    progress_file.Keep();
  } catch (const std::exception& error) {
    progress.Finish();
    if (check_failure) std::rethrow_exception(check_failure);
    // A book whose checks fail ends with their error, as when they ran first.
    if (beside != nullptr) report_the_checks();
    if (TInterruptGuard::Interrupted() && dynamic_cast<const EReportFailed*>(&error) == nullptr) {
      throw EReportFailed(fmt::format("{}: {}", TInterruptGuard::InterruptedText(), error.what()));
    }
    throw EReportFailed(error.what());
  } catch (...) {
    progress.Finish();
    if (check_failure) std::rethrow_exception(check_failure);
    if (beside != nullptr) report_the_checks();
    throw EReportFailed("O relatório falhou com um erro desconhecido.");
  }
  progress.Finish();
  out << written;
}

}  // namespace nrw::nrwhost
