// Spreadsheet outputs read back by an independent reader: sheet_dump.py beside this file, run by
// Debian's python3 with python3-openpyxl (the JSON it prints is described there).
#pragma once

#include <filesystem>
#include <nlohmann/json.hpp>

namespace nrw::test_support {

// The .xlsx or .csv file as sheet_dump.py reads it; a failing test when it cannot be read.
nlohmann::json ReadSheetBack(const std::filesystem::path& file);

}  // namespace nrw::test_support
