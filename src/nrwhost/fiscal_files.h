// The fiscal files that `import` and `reconcile` are given: each path a file or a folder (read
// recursively, in name order), each file recognised by its content: an EFD ICMS/IPI text (it
// starts with |0000|), an NF-e (nfeProc) or an NF-e event (procEventoNFe). They come in the order
// the import takes them: EFD files first, then invoices, then events (a cancellation finds its
// invoice), each kind in the order given.
//
// EUsage for a path that does not exist, a folder that cannot be read, or a file named on the
// command line that is none of the three; one found in a folder is skipped and counted.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

namespace nrw::nrwhost {

enum class TFileKind { Efd, NfeInvoice, NfeEvent, Unknown };

struct TFiscalFile {
  std::filesystem::path Path;
  bool Named = false;  // named on the command line, not found in a folder
  size_t Given = 0;    // the position of its path (the file or its folder) on the command line
  TFileKind Kind = TFileKind::Unknown;
};

struct TFiscalFiles {
  std::vector<TFiscalFile> Files;
  int Skipped = 0;  // files of the folders of no known kind
};

TFiscalFiles FiscalFilesOf(const std::vector<std::string>& paths);

}  // namespace nrw::nrwhost
