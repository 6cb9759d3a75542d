#include "nrw/report/output_target.h"

#include <fmt/format.h>

#include <map>
#include <system_error>

#include "nrw/report/file_replacement.h"
#include "nrw/rtl/exceptions.h"
#include "nrw/rtl/file_path.h"
#include "report/name_key.h"

namespace nrw::report {
namespace {

// Past this many links in a row the chain is a loop; the system then says so.
constexpr int kMaxLinks = 40;

[[noreturn]] void Refuse(const std::filesystem::path& path, const std::string& why) {
  throw Exception(fmt::format("Não foi possível criar o arquivo {}: {}", PathToUtf8(path), why));
}

std::filesystem::path FolderOf(const std::filesystem::path& file) {
  const std::filesystem::path folder = file.parent_path();
  return folder.empty() ? std::filesystem::path(".") : folder;
}

// The file a chain of symbolic links ends at (itself when it is none); a link to a name that
// does not exist yet ends at that name.
std::filesystem::path FollowLinks(std::filesystem::path path) {
  for (int hops = 0; hops < kMaxLinks; ++hops) {
    std::error_code error;
    if (!std::filesystem::is_symlink(path, error)) return path;
    const std::filesystem::path target = std::filesystem::read_symlink(path, error);
    if (error) return path;
    path = target.is_absolute() ? target : path.parent_path() / target;
  }
  return path;
}

void CheckFolder(const std::filesystem::path& named, const std::filesystem::path& file,
                 bool probe) {
  const std::filesystem::path folder = FolderOf(file);
  const TTargetStatus status = TargetStatus(folder);
  if (status.Kind == TTargetKind::Missing) {
    Refuse(named, status.Error.empty()
                      ? fmt::format("a pasta {} não existe", PathToUtf8(folder))
                      : fmt::format("a pasta {}: {}", PathToUtf8(folder), status.Error));
  }
  if (status.Kind != TTargetKind::Folder) {
    Refuse(named, fmt::format("{} não é uma pasta", PathToUtf8(folder)));
  }
  if (!NameFits(folder, file.filename())) {
    Refuse(named, fmt::format("o nome tem {} bytes, mais do que a pasta {} aceita",
                              PathToUtf8(file.filename()).size(), PathToUtf8(folder)));
  }
  if (!probe) return;
  const TTemporaryFile temporary = CreateTemporaryFile(folder, file.filename(), {});
  if (temporary.Stream == nullptr) {
    // The folder is there: one that has no entries of its own (/proc) says it is not.
    Refuse(named, temporary.NoSuchEntry
                      ? fmt::format("a pasta {} não aceita arquivos novos", PathToUtf8(folder))
                      : temporary.Error);
  }
  std::fclose(temporary.Stream);
  RemoveFile(temporary.Path);
}

}  // namespace

OutputTarget InspectOutputTarget(const std::filesystem::path& path, bool probe) {
  OutputTarget target{path, path, false, false};
  TTargetStatus status = TargetStatus(path);
  if (status.Kind == TTargetKind::Stream) {
    if (!status.Error.empty()) Refuse(path, status.Error);
    target.WrittenThrough = true;
    return target;
  }
  target.File = FollowLinks(path);
  if (target.File != path) status = TargetStatus(target.File);
  switch (status.Kind) {
    case TTargetKind::Folder:
      Refuse(path, "o caminho é uma pasta");
    case TTargetKind::Other:
      Refuse(path,
             "não é um arquivo comum, um dispositivo de caracteres nem uma fila (FIFO): o "
             "relatório não grava nele");
    case TTargetKind::Regular:
      if (status.Links > 1) {
        Refuse(path, fmt::format("o arquivo tem {} nomes (ligações físicas): substituí-lo "
                                 "separaria os nomes, e gravá-lo no lugar deixaria todos pela "
                                 "metade se a impressão falhasse; apague-o ou use outro nome",
                                 status.Links));
      }
      target.Exists = true;
      break;
    case TTargetKind::Stream:  // a link to a device: written through the link
      target.WrittenThrough = true;
      target.File = path;
      return target;
    case TTargetKind::Missing:
      break;
  }
  // A name the system could not look at (too long, a folder that may not be searched) is
  // reported by its folder when that is the cause.
  CheckFolder(path, target.File, probe);
  if (!status.Error.empty()) Refuse(path, status.Error);
  return target;
}

void CheckDistinctTargets(const std::vector<OutputTarget>& targets) {
  std::map<std::string, const OutputTarget*> seen;
  for (const OutputTarget& target : targets) {
    std::string key = FileIdentity(target.File);
    if (key.empty()) {
      // A new name: its folder exists, and names it through its links.
      std::error_code error;
      const std::filesystem::path canonical = std::filesystem::weakly_canonical(target.File, error);
      key = PathToUtf8((error ? target.File : canonical).lexically_normal());
#ifdef _WIN32
      key = FoldName(key);  // names that differ in case only are one file there
#endif
    }
    const auto [at, inserted] = seen.emplace(key, &target);
    if (inserted) continue;
    throw Exception(
        PathToUtf8(at->second->Named) == PathToUtf8(target.Named)
            ? fmt::format("O arquivo {} foi indicado mais de uma vez: cada saída precisa de um "
                          "arquivo seu",
                          PathToUtf8(target.Named))
            : fmt::format("{} e {} são o mesmo arquivo: cada saída precisa de um arquivo seu",
                          PathToUtf8(at->second->Named), PathToUtf8(target.Named)));
  }
}

void CheckNoInputReplaced(const std::vector<OutputTarget>& targets,
                          const std::vector<std::filesystem::path>& inputs) {
  for (const std::filesystem::path& input : inputs) {
    const std::string identity = FileIdentity(input);
    if (identity.empty()) continue;
    for (const OutputTarget& target : targets) {
      if (FileIdentity(target.File) != identity) continue;
      throw Exception(fmt::format(
          "Não foi possível criar o arquivo {}: é {}, que a execução lê; uma saída nunca o "
          "substitui",
          PathToUtf8(target.Named), PathToUtf8(input)));
    }
  }
}

}  // namespace nrw::report
