#include "support/pdf_checks.h"

#include <sstream>

#include "support/scratch_dir.h"
#include "support/test_files.h"

namespace nrw::test_support {
namespace {

std::string Quoted(const std::filesystem::path& path) {
  return "'" + path.string() + "'";
}

// The command's output and standard error, and whether it exited with 0.
struct Outcome {
  std::string Output;
  bool Ok;
};
Outcome Run(const std::string& command) {
  std::string output = RunCommand(command + " 2>&1; echo \"exit=$?\"");
  const size_t mark = output.rfind("exit=");
  const bool ok = mark != std::string::npos && output.compare(mark, 7, "exit=0\n") == 0;
  if (mark != std::string::npos) output.resize(mark);
  return {output, ok};
}

}  // namespace

std::string QpdfProblems(const std::filesystem::path& pdf) {
  const Outcome check = Run("qpdf --check " + Quoted(pdf));
  if (!check.Ok || check.Output.find("No syntax or stream encoding errors") == std::string::npos ||
      check.Output.find("WARNING") != std::string::npos) {
    return "qpdf --check:\n" + check.Output;
  }
  return "";
}

std::string RenderProblems(const std::filesystem::path& pdf, int first, int last) {
  const ScratchDir dir;
  const std::string pages = std::to_string(first);
  const std::string to = std::to_string(last);
  const Outcome poppler = Run("pdftoppm -r 20 -gray -f " + pages + " -l " + to + " " + Quoted(pdf) +
                              " " + Quoted(dir / "poppler"));
  if (!poppler.Ok || !poppler.Output.empty()) return "pdftoppm:\n" + poppler.Output;
  const Outcome ghostscript =
      Run("gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=pgmraw -r20 -dFirstPage=" + pages +
          " -dLastPage=" + to + " -sOutputFile=" + Quoted(dir / "gs-%d.pgm") + " " + Quoted(pdf));
  if (!ghostscript.Ok || !ghostscript.Output.empty()) return "gs:\n" + ghostscript.Output;
  const size_t expected = static_cast<size_t>(last - first + 1);
  size_t rendered = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir.Path())) {
    if (entry.file_size() > 0) ++rendered;
  }
  if (rendered != 2 * expected) {
    return "rendered " + std::to_string(rendered) + " images, expected " +
           std::to_string(2 * expected);
  }
  return "";
}

std::string FontProblems(const std::filesystem::path& pdf) {
  const Outcome fonts = Run("pdffonts " + Quoted(pdf));
  if (!fonts.Ok) return "pdffonts:\n" + fonts.Output;
  std::istringstream lines(fonts.Output);
  std::string line;
  int listed = 0;
  for (int number = 0; std::getline(lines, line); ++number) {
    if (number < 2) continue;  // the heading and its rule
    ++listed;
    const bool subset_name = line.size() > 7 && line[6] == '+';
    if (!subset_name || line.find(" yes yes yes ") == std::string::npos) {
      return "not an embedded subset with a ToUnicode map:\n" + fonts.Output;
    }
  }
  if (listed == 0) return "no fonts:\n" + fonts.Output;
  return "";
}

std::string PdfProblems(const std::filesystem::path& pdf, int first_page, int last_page) {
  for (const std::string& problems :
       {QpdfProblems(pdf), RenderProblems(pdf, first_page, last_page), FontProblems(pdf)}) {
    if (!problems.empty()) return problems;
  }
  return "";
}

std::vector<std::string> Words(const std::string& text) {
  std::vector<std::string> words;
  std::istringstream in(text);
  for (std::string word; in >> word;) words.push_back(word);
  return words;
}

std::vector<std::string> PdfWords(const std::filesystem::path& pdf) {
  return Words(RunCommand("pdftotext -layout " + Quoted(pdf) + " -"));
}

}  // namespace nrw::test_support
