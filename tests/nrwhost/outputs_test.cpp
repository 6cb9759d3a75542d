// The files a run writes, as one set: every target (each --out, the call log, the progress file,
// each company's file) is looked at before the book is read and refused by name, with nothing
// created or touched; a failure after that leaves every earlier file as it was and no new one.
// Targets that are no regular file are never replaced: a FIFO is written straight through, a
// link is followed and its file replaced; a hard-linked file is refused; an earlier file keeps
// its mode, owner and group. Every case uses its own folder, FIFOs and sockets, never the
// machine's devices, and holds for root as for any user.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <algorithm>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "host_fixture.h"

namespace nrw::nrwhost::test_support {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;
namespace fs = std::filesystem;

constexpr const char* kEarlier = "o relatório de ontem\n";

// What a folder holds, file by file: kind and content (a folder's entries, a link's target).
std::map<std::string, std::string> Snapshot(const fs::path& dir) {
  std::map<std::string, std::string> entries;
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(dir)) {
    const std::string name = fs::relative(entry.path(), dir).string();
    if (name.starts_with(".host-")) continue;
    if (entry.is_symlink()) {
      entries[name] = "link " + fs::read_symlink(entry.path()).string();
    } else if (entry.is_regular_file()) {
      struct stat file {};
      ::stat(entry.path().c_str(), &file);
      entries[name] = "file " + std::to_string(file.st_mode) + " " + ReadFile(entry.path());
    } else {
      entries[name] = entry.is_directory() ? "folder" : "special";
    }
  }
  return entries;
}

void MakeSocket(const fs::path& path) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  path.string().copy(address.sun_path, sizeof address.sun_path - 1);
  ASSERT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
  ::close(fd);
}

// Everything a FIFO receives until its writer closes it, read on a thread of its own.
class FifoReader {
 public:
  explicit FifoReader(const fs::path& path)
      : reader_([this, path] {
          std::ifstream in(path, std::ios::binary);
          text_.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        }) {}
  std::string Text() {
    reader_.join();
    return text_;
  }
  ~FifoReader() {
    if (reader_.joinable()) reader_.join();
  }

 private:
  std::string text_;
  std::thread reader_;
};

// The system's temporary folder of the hosts started while it lives: a folder of the test's own,
// so that what a run leaves there is seen.
class OwnTemporaryFolder {
 public:
  explicit OwnTemporaryFolder(const fs::path& folder) : folder_(folder) {
    fs::create_directories(folder_);
    if (const char* earlier = std::getenv("TMPDIR")) earlier_ = earlier;
    ::setenv("TMPDIR", folder_.c_str(), 1);
  }
  ~OwnTemporaryFolder() {
    if (earlier_) {
      ::setenv("TMPDIR", earlier_->c_str(), 1);
    } else {
      ::unsetenv("TMPDIR");
    }
  }
  bool Empty() const { return fs::is_empty(folder_); }

 private:
  fs::path folder_;
  std::optional<std::string> earlier_;
};

struct RefusalCase {
  const char* name;
  std::function<void(const fs::path& dir)> setup;
  std::vector<std::string> args;  // after run --db <book> ({dir}: the scratch folder)
  std::string said;               // after "nrwhost: "
  bool needs_book = false;        // a company's file: the companies are known from the book
};

void PrintTo(const RefusalCase& refusal, std::ostream* os) {
  *os << refusal.name;
}

void Earlier(const fs::path& path) {
  std::ofstream(path) << kEarlier;
}

const std::vector<RefusalCase>& RefusalCases() {
  static const std::vector<RefusalCase> cases = {
      {"AFolder",
       [](const fs::path& dir) {
         Earlier(dir / "prev.txt");
         fs::create_directory(dir / "adir.pdf");
       },
       {"--out", "{dir}/prev.txt", "--out", "{dir}/adir.pdf"},
       "Não foi possível criar o arquivo {dir}/adir.pdf: o caminho é uma pasta"},
      {"AMissingFolder",
       [](const fs::path& dir) { Earlier(dir / "prev.txt"); },
       {"--out", "{dir}/prev.txt", "--out", "{dir}/nada/r.pdf"},
       "Não foi possível criar o arquivo {dir}/nada/r.pdf: a pasta {dir}/nada não existe"},
      {"AFileAsAFolder",
       [](const fs::path& dir) { Earlier(dir / "prev.txt"); },
       {"--out", "{dir}/prev.txt/r.pdf"},
       "Não foi possível criar o arquivo {dir}/prev.txt/r.pdf: {dir}/prev.txt não é uma pasta"},
      // procfs exists but takes no new entries: it said "a pasta /proc não existe".
      {"AFolderThatTakesNoFiles",
       nullptr,
       {"--out", "{dir}/r.txt", "--out", "/proc/x.pdf"},
       "Não foi possível criar o arquivo /proc/x.pdf: a pasta /proc não aceita arquivos novos"},
      {"NoPermission",
       nullptr,
       {"--trace", "/sys/r.jsonl", "--out", "{dir}/r.txt"},
       "Não foi possível criar o arquivo /sys/r.jsonl: sem permissão de acesso"},
      {"TheSameFileTwice",
       [](const fs::path& dir) { Earlier(dir / "prev.txt"); },
       {"--out", "{dir}/prev.txt", "--out", "{dir}/./prev.txt"},
       "{dir}/prev.txt e {dir}/./prev.txt são o mesmo arquivo: cada saída precisa de um arquivo "
       "seu"},
      {"TheCallLogAsAnOutput",
       nullptr,
       {"--out", "{dir}/r.txt", "--trace", "{dir}/r.txt"},
       "O arquivo {dir}/r.txt foi indicado mais de uma vez"},
      {"TheProgressFileAsAnOutput",
       [](const fs::path& dir) { fs::create_directory(dir / "sub"); },
       {"--out", "{dir}/r.pdf", "--progress-file", "{dir}/sub/../r.pdf"},
       "{dir}/r.pdf e {dir}/sub/../r.pdf são o mesmo arquivo"},
      {"ALinkToAnOutput",
       [](const fs::path& dir) {
         Earlier(dir / "prev.txt");
         fs::create_symlink("prev.txt", dir / "atalho.txt");
       },
       {"--out", "{dir}/prev.txt", "--out", "{dir}/atalho.txt"},
       "{dir}/prev.txt e {dir}/atalho.txt são o mesmo arquivo"},
      {"AHardLinkedFile",
       [](const fs::path& dir) {
         Earlier(dir / "prev.txt");
         fs::create_hard_link(dir / "prev.txt", dir / "outro-nome.txt");
       },
       {"--out", "{dir}/prev.txt"},
       "Não foi possível criar o arquivo {dir}/prev.txt: o arquivo tem 2 nomes (ligações "
       "físicas)"},
      {"ASocket",
       [](const fs::path& dir) { MakeSocket(dir / "soquete.txt"); },
       {"--out", "{dir}/soquete.txt"},
       "Não foi possível criar o arquivo {dir}/soquete.txt: não é um arquivo comum"},
      {"ANameTooLong",
       nullptr,
       {"--out", "{dir}/" + std::string(252, 'n') + ".txt"},
       "Não foi possível criar o arquivo {dir}/" + std::string(252, 'n') +
           ".txt: o nome tem 256 bytes, mais do que a pasta {dir} aceita"},
      {"AnUnknownMark",
       nullptr,
       {"--out", "{dir}/r-{data}.pdf"},
       "{dir}/r-{data}.pdf: {data} não é uma marca de nome de arquivo (a única é {empresa}"},
      {"TheCompanyMarkInAFolderInCapitals",
       nullptr,
       {"--out", "{dir}/{EMPRESA}/r.pdf"},
       "{dir}/{EMPRESA}/r.pdf: {empresa} só pode estar no nome do arquivo, não no da pasta"},
      // An output never replaces what the run reads.
      {"TheBookAsTheCallLog",
       nullptr,
       {"--out", "{dir}/r.txt", "--trace", "{db}"},
       "Não foi possível criar o arquivo {db}: é {db}, que a execução lê; uma saída nunca o "
       "substitui",
       true},
      {"TheTemplateAsTheProgressFile",
       [](const fs::path& dir) {
         fs::copy_file(
             fs::path(NRW_SOURCE_DIR) / "templates" / "nFisORTotalComplementarNatureza.json",
             dir / "modelo.json");
       },
       {"--template", "{dir}/modelo.json", "--out", "{dir}/r.txt", "--progress-file",
        "{dir}/modelo.json"},
       "Não foi possível criar o arquivo {dir}/modelo.json: é {dir}/modelo.json, que a execução "
       "lê"},
      {"ACompanyFileNamedTwice",
       nullptr,
       {"--out", "{dir}/r-{Empresa}.txt", "--out", "{dir}/r-2.txt"},
       "O arquivo {dir}/r-2.txt foi indicado mais de uma vez",
       true},
      {"ACompanyFileThatIsAFolder",
       [](const fs::path& dir) { fs::create_directory(dir / "r-3.pdf"); },
       {"--out", "{dir}/r-{empresa}.pdf"},
       "Não foi possível criar o arquivo {dir}/r-3.pdf: o caminho é uma pasta",
       true},
  };
  return cases;
}

// {dir}: the scratch folder; {db}: the demo book.
std::string Expanded(std::string text, const std::string& dir) {
  for (const auto& [mark, value] : {std::pair<std::string, std::string>{"{dir}", dir},
                                    {"{db}", HostTest::DemoDatabase().string()}}) {
    for (size_t at = text.find(mark); at != std::string::npos; at = text.find(mark, at)) {
      text.replace(at, mark.size(), value);
    }
  }
  return text;
}

class TargetRefusalTest : public HostTest, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(TargetRefusalTest, EndsTheRunBeforeTheBookIsReadWithNothingTouched) {
  const RefusalCase& refusal = GetParam();
  if (refusal.setup) refusal.setup(dir_);
  const auto before = Snapshot(dir_);
  // A book that does not exist: the target is what is reported, so it was looked at first.
  std::vector<std::string> args = {
      "run", "--db", refusal.needs_book ? DemoDatabase().string() : PathText("nenhum.sqlite"),
      "--now", kNow};
  for (const std::string& arg : refusal.args) args.push_back(Expanded(arg, dir_.string()));
  const HostResult result = Host(args);
  EXPECT_EQ(result.status, 2) << result.err;
  EXPECT_THAT(result.err, HasSubstr("nrwhost: " + Expanded(refusal.said, dir_.string())));
  EXPECT_EQ(SplitLines(result.err).size(), 1u) << result.err;
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(Snapshot(dir_), before) << "nothing created or touched";
}

INSTANTIATE_TEST_SUITE_P(Targets, TargetRefusalTest, ::testing::ValuesIn(RefusalCases()),
                         [](const auto& info) { return std::string(info.param.name); });

class OutputsTest : public HostTest {
 protected:
  // The text of the demo's company 1, as a regular file holds it.
  std::string CompanyOneText() const {
    const fs::path own = Path("propria") / "r.txt";
    fs::create_directories(own.parent_path());
    EXPECT_EQ(Run({"--company", "1", "--out", own.string()}).status, 0);
    return ReadFile(own);
  }
};

TEST_F(OutputsTest, NamesUpToTheFoldersLongestAreWritten) {
  // A name of 248 to 255 bytes left no room for the temporary file's suffix.
  for (const size_t length : {248u, 251u, 255u}) {
    SCOPED_TRACE(length);
    const std::string name = std::string(length - 4, 'n') + ".txt";
    const HostResult result = Run({"--company", "1", "--out", PathText(name)});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_THAT(ReadFile(Path(name)), HasSubstr("Empresa: 1 - "));
    EXPECT_EQ(Entries(), std::vector<std::string>{name}) << "no temporary file left";
    fs::remove(Path(name));
  }
}

TEST_F(OutputsTest, AFifoIsWrittenStraightThroughDirectlyOrByALink) {
  const std::string expected = CompanyOneText();
  const OwnTemporaryFolder temporary(Path("tmp"));
  ASSERT_EQ(::mkfifo(PathText("saida").c_str(), 0600), 0);
  fs::create_symlink("saida", Path("atalho"));
  for (const char* name : {"saida", "atalho"}) {
    SCOPED_TRACE(name);
    FifoReader reader(Path("saida"));
    // No extension: what reaches a FIFO or a terminal is the text.
    const HostResult result = Run({"--company", "1", "--out", PathText(name)});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(reader.Text(), expected);
    EXPECT_THAT(result.out, HasSubstr("Relatório gravado em " + PathText(name) + " ("));
    EXPECT_TRUE(fs::is_fifo(Path("saida"))) << "never replaced by a regular file";
    EXPECT_TRUE(fs::is_symlink(Path("atalho")));
    EXPECT_TRUE(temporary.Empty()) << "the copy the FIFO was fed from removed";
  }
}

TEST_F(OutputsTest, ALinkIsFollowedAndItsFileReplacedTheLinkKept) {
  const std::string expected = CompanyOneText();
  Earlier(Path("real.txt"));
  fs::create_symlink("real.txt", Path("atalho.txt"));
  // A link to a name that is not there yet makes that name.
  fs::create_symlink("nova.txt", Path("para-nova.txt"));
  const HostResult result =
      Run({"--company", "1", "--out", PathText("atalho.txt"), "--out", PathText("para-nova.txt")});
  EXPECT_EQ(result.status, 0) << result.err;
  for (const char* link : {"atalho.txt", "para-nova.txt"}) {
    EXPECT_TRUE(fs::is_symlink(Path(link))) << link;
  }
  EXPECT_EQ(ReadFile(Path("real.txt")), expected);
  EXPECT_EQ(ReadFile(Path("nova.txt")), expected);
}

TEST_F(OutputsTest, AnEarlierFileKeepsItsModeOwnerAndGroup) {
  Earlier(Path("r.txt"));
  ASSERT_EQ(::chmod(PathText("r.txt").c_str(), 0640), 0);
  // Root gives the file to nobody (65534), as a user's file in a shared folder would be; any
  // other user can keep only its own.
  const bool root = ::geteuid() == 0;
  if (root) {
    ASSERT_EQ(::chown(PathText("r.txt").c_str(), 65534, 65534), 0);
  }
  struct stat earlier {};
  ::stat(PathText("r.txt").c_str(), &earlier);
  const HostResult result = Run({"--company", "1", "--out", PathText("r.txt")});
  ASSERT_EQ(result.status, 0) << result.err;
  struct stat now {};
  ::stat(PathText("r.txt").c_str(), &now);
  EXPECT_NE(now.st_ino, earlier.st_ino) << "replaced, not written in place";
  EXPECT_EQ(now.st_mode & 07777, 0640u);
  EXPECT_EQ(now.st_uid, earlier.st_uid);
  EXPECT_EQ(now.st_gid, earlier.st_gid);
}

struct SetCase {
  const char* name;
  bool first_existed;  // the first output had an earlier file
};

class OutputSetTest : public OutputsTest, public ::testing::WithParamInterface<SetCase> {};

TEST_P(OutputSetTest, AFailureAtTheLastFileLeavesTheEarlierFilesAsTheyWere) {
  // The run's text goes to a FIFO too; what a run writes straight through goes first at its
  // commit, so the run waits there until the FIFO is read. The progress file appears once every
  // target was looked at: the second output's name then becomes a folder, which no file may
  // replace, and the FIFO is read.
  if (GetParam().first_existed) Earlier(Path("a.txt"));
  Earlier(Path("b.txt"));
  ASSERT_EQ(::mkfifo(PathText("fila").c_str(), 0600), 0);
  const OwnTemporaryFolder temporary(Path("tmp"));
  BackgroundHost run(
      {"run", "--db", DemoDatabase().string(), "--now", kNow, "--out", PathText("a.txt"), "--out",
       PathText("b.txt"), "--out", PathText("fila"), "--progress-file", PathText("progresso.txt")},
      dir_);
  const auto printing = [&] {
    return fs::exists(Path("progresso.txt")) &&
           ReadFile(Path("progresso.txt")).find('\n') != std::string::npos;
  };
  bool started = false;
  for (int waited = 0; !(started = printing()) && waited < 60'000; waited += 5) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_TRUE(started);
  fs::remove(Path("b.txt"));
  fs::create_directory(Path("b.txt"));
  Earlier(Path("b.txt") / "dentro.txt");
  // The run's own temporary files and progress file aside.
  auto before = Snapshot(dir_);
  std::erase_if(before, [](const auto& entry) {
    return fs::path(entry.first).filename().string().starts_with(".") ||
           entry.first == "progresso.txt";
  });
  FifoReader reader(Path("fila"));
  const HostResult result = run.Wait();
  EXPECT_THAT(reader.Text(), HasSubstr("Empresa: 3 - ")) << "what was written through stays";
  EXPECT_EQ(result.status, 1) << result.err;
  EXPECT_EQ(result.err, "nrwhost: Não foi possível gravar o arquivo " + PathText("b.txt") +
                            ": o caminho é uma pasta\n");
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(Snapshot(dir_), before) << "a.txt as it was, no progress file, no temporary file";
  EXPECT_TRUE(temporary.Empty());
}

INSTANTIATE_TEST_SUITE_P(Sets, OutputSetTest,
                         ::testing::Values(SetCase{"AnEarlierFirstFile", true},
                                           SetCase{"ANewFirstFile", false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(OutputsTest, AFailureAfterTheReportLeavesEveryEarlierFile) {
  // The run's summary reads pDataInicial; a template that renamed it failed after both files
  // had been renamed into place.
  std::ifstream in(fs::path(NRW_SOURCE_DIR) / "templates" / "nFisORTotalComplementarNatureza.json");
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::string field = "\"pDataInicial\"";
  text.replace(text.find(field), field.size(), "\"pDataInicio\"");
  std::ofstream(Path("modelo.json")) << text;
  Earlier(Path("a.txt"));
  const auto before = Snapshot(dir_);
  // As given: the template has no pDataInicial to give a date to.
  const HostResult result = HostAsGiven({"run", "--db", DemoDatabase().string(), "--now", kNow,
                                         "--template", PathText("modelo.json"), "--out",
                                         PathText("a.txt"), "--out", PathText("b.pdf")});
  EXPECT_EQ(result.status, 1) << result.err;
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(Snapshot(dir_), before);
}

TEST_F(OutputsTest, SpreadsheetsAndCsvFilesReportRowsAndSheetsNotPages) {
  const HostResult result = Run({"--out", PathText("r.csv"), "--out", PathText("r.xlsx"), "--out",
                                 PathText("r.pdf"), "--out", PathText("e-{EMPRESA}.csv")});
  ASSERT_EQ(result.status, 0) << result.err;
  // The CSV's lines below its caption line (the header's lines above it) are the rows of lines.
  const std::vector<std::string> csv = SplitLines(ReadFile(Path("r.csv")));
  const auto captions = std::find_if(csv.begin(), csv.end(), [](const std::string& line) {
    return line.starts_with("\"Empresa\";");
  });
  ASSERT_NE(captions, csv.end());
  const size_t rows = static_cast<size_t>(csv.end() - captions) - 1;
  EXPECT_THAT(result.out, HasSubstr("Relatório gravado em " + PathText("r.csv") + " (" +
                                    std::to_string(rows) + " linhas)."));
  // A sheet a company.
  EXPECT_THAT(result.out, HasSubstr("Relatório gravado em " + PathText("r.xlsx") + " (" +
                                    std::to_string(rows) + " linhas em 3 planilhas)."));
  EXPECT_THAT(result.out, HasSubstr("Relatório gravado em " + PathText("r.pdf") + " ("));
  EXPECT_THAT(result.out, HasSubstr("páginas)."));
  for (const std::string& line : SplitLines(result.out)) {
    if (line.find(".csv") != std::string::npos || line.find(".xlsx") != std::string::npos) {
      EXPECT_THAT(line, Not(HasSubstr("página"))) << line;
    }
  }
  // The company mark in capitals is the company mark.
  for (const char* name : {"e-1.csv", "e-2.csv", "e-3.csv"}) {
    EXPECT_TRUE(fs::exists(Path(name))) << name;
  }
}

}  // namespace
}  // namespace nrw::nrwhost::test_support
