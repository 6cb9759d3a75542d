#include "nrwhost/fiscal_files.h"

#include <fmt/format.h>

#include <algorithm>
#include <system_error>

#include "nrw/book/efd_reader.h"
#include "nrw/book/nfe_import.h"
#include "nrw/rtl/c_file.h"
#include "nrwhost/host_errors.h"

namespace nrw::nrwhost {
namespace {

namespace fs = std::filesystem;

std::string HeadOf(const fs::path& path) {
  std::string head(512, '\0');
  const CFilePtr file = OpenCFile(path, "rb");
  if (!file) return {};
  head.resize(std::fread(head.data(), 1, head.size(), file.get()));
  return head;
}

TFileKind KindOf(const fs::path& path) {
  const std::string head = HeadOf(path);
  if (book::LooksLikeEfd(head)) return TFileKind::Efd;
  if (!book::LooksLikeNfe(head)) return TFileKind::Unknown;
  return head.find("procEventoNFe") != std::string::npos ? TFileKind::NfeEvent
                                                         : TFileKind::NfeInvoice;
}

std::vector<TFiscalFile> FilesOf(const std::vector<std::string>& paths) {
  std::vector<TFiscalFile> files;
  for (size_t given = 0; given < paths.size(); ++given) {
    const std::string& text = paths[given];
    const fs::path path(text);
    std::error_code error;
    if (fs::is_directory(path, error)) {
      std::vector<fs::path> found;
      for (const auto& entry : fs::recursive_directory_iterator(path, error)) {
        if (entry.is_regular_file()) found.push_back(entry.path());
      }
      if (error) {
        throw EUsage(fmt::format("não foi possível ler a pasta {} ({})", text, error.message()));
      }
      std::sort(found.begin(), found.end());
      for (fs::path& file : found) files.push_back({std::move(file), false, given});
    } else if (fs::is_regular_file(path, error)) {
      files.push_back({path, true, given});
    } else {
      throw EUsage(fmt::format("arquivo ou pasta não encontrado: {}", text));
    }
  }
  return files;
}

}  // namespace

TFiscalFiles FiscalFilesOf(const std::vector<std::string>& paths) {
  TFiscalFiles result;
  for (TFiscalFile& file : FilesOf(paths)) {
    file.Kind = KindOf(file.Path);
    if (file.Kind != TFileKind::Unknown) {
      result.Files.push_back(std::move(file));
    } else if (file.Named) {
      throw EUsage(fmt::format(
          "{}: não é um arquivo EFD ICMS/IPI (que começa por |0000|) nem um XML de NF-e "
          "(nfeProc ou procEventoNFe)",
          file.Path.string()));
    } else {
      ++result.Skipped;
    }
  }
  std::stable_sort(result.Files.begin(), result.Files.end(),
                   [](const TFiscalFile& a, const TFiscalFile& b) { return a.Kind < b.Kind; });
  return result;
}

}  // namespace nrw::nrwhost
