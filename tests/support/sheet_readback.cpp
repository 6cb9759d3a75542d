#include "support/sheet_readback.h"

#include <gtest/gtest.h>

#include "support/scratch_dir.h"
#include "support/test_files.h"

namespace nrw::test_support {

nlohmann::json ReadSheetBack(const std::filesystem::path& file) {
  const std::string output =
      RunCommand(std::string("/usr/bin/python3 '") + NRW_SHEET_DUMP + "' '" + file.string() + "'");
  if (output.empty()) {
    ADD_FAILURE() << "sheet_dump.py could not read " << file;
    return nlohmann::json::object();
  }
  return nlohmann::json::parse(output);
}

// The options are the CSV filter's tokens, in the dialog's order: separator 59 (';'), text
// delimiter 34 ('"'), character set 76 (UTF-8), first line 1, no column types (all standard),
// language 1046 (pt-BR), quoted field as text, detect special numbers. A profile of its own keeps
// the run apart from any other LibreOffice of the machine, and from the suites running beside it.
nlohmann::json ImportCsvInLibreOffice(const std::filesystem::path& csv) {
  const ScratchDir work;
  const std::string command =
      "/usr/bin/soffice -env:UserInstallation=file://" + (work / "profile").string() +
      " --headless --infilter='Text - txt - csv (StarCalc):59,34,76,1,,1046,true,true'"
      " --convert-to xlsx --outdir '" +
      work.Path().string() + "' '" + csv.string() + "' 2>&1";
  const std::string output = RunCommand(command);
  const std::filesystem::path book = work / csv.stem().replace_extension(".xlsx").string();
  if (!std::filesystem::exists(book)) {
    ADD_FAILURE() << "LibreOffice did not import " << csv << ":\n" << output;
    return nlohmann::json::object();
  }
  return ReadSheetBack(book);
}

}  // namespace nrw::test_support
