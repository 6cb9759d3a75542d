// A PDF file as independent tools see it: qpdf's structure check, rendering by poppler
// (pdftoppm) and by Ghostscript, the fonts as pdffonts lists them, the words pdftotext
// extracts. The checks return an empty text when the file passes, else what went wrong.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace nrw::test_support {

std::string QpdfProblems(const std::filesystem::path& pdf);
// Renders pages first..last with both renderers at a low resolution.
std::string RenderProblems(const std::filesystem::path& pdf, int first, int last);
// Every font embedded as a subset (a tagged name) with a ToUnicode map.
std::string FontProblems(const std::filesystem::path& pdf);
// All three.
std::string PdfProblems(const std::filesystem::path& pdf, int first_page = 1, int last_page = 1);

// The words of the whole document as pdftotext reads them (in its layout mode), in order.
std::vector<std::string> PdfWords(const std::filesystem::path& pdf);
std::vector<std::string> Words(const std::string& text);

}  // namespace nrw::test_support
