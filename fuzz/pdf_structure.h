// A cheap structural check of a PDF file as the report's writer makes it, for the fuzz target of
// the writer: no external tool, a few hundred microseconds a file. It follows the
// cross-reference stream to every object, checks each stream's length, inflates the object
// streams and the page contents and reads them with a small lexer: strings, names, arrays and
// dictionaries balanced and closed, and every text shown made of whole 2-byte codes.
#pragma once

#include <string>
#include <string_view>

namespace nrw::fuzz {

// The first problem found, or the empty text when the file passes.
std::string PdfStructureProblem(std::string_view file);

}  // namespace nrw::fuzz
