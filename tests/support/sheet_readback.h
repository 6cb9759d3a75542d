// Spreadsheet outputs read back by independent readers: sheet_dump.py beside this file, run by
// Debian's python3 with python3-openpyxl (the JSON it prints is described there), and the CSV
// import of a real spreadsheet, Debian's LibreOffice Calc (libreoffice-calc-nogui).
#pragma once

#include <filesystem>
#include <nlohmann/json.hpp>

namespace nrw::test_support {

// The .xlsx or .csv file as sheet_dump.py reads it; a failing test when it cannot be read.
nlohmann::json ReadSheetBack(const std::filesystem::path& file);

// The .csv file as LibreOffice Calc imports it with the choices docs/spreadsheets.md gives a
// pt-BR user in its Text Import dialog: separated by ';' alone, '"' delimiting texts, UTF-8, from
// the first line, every column of the standard type, locale Portuguese (Brazil), quoted fields
// as text, special numbers detected. The sheet it makes is saved as .xlsx in a folder of its own
// and read as ReadSheetBack reads a workbook; a failing test when the import gives no workbook.
nlohmann::json ImportCsvInLibreOffice(const std::filesystem::path& csv);

}  // namespace nrw::test_support
