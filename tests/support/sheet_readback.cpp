#include "support/sheet_readback.h"

#include <gtest/gtest.h>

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

}  // namespace nrw::test_support
