#include "nrw/report/page_spool.h"

#include <fmt/format.h>

#include <array>
#include <cerrno>
#include <cstring>

#include "nrw/rtl/exceptions.h"
#include "nrw/rtl/fault_points.h"
#include "nrw/rtl/file_path.h"
#include "nrw/rtl/system_error.h"

// A page's record, in native byte order (the spool never leaves the process), preceded in the
// spool by its length (uint32):
//   page:  int32 number, uint32 band count, then each band followed by its runs and rules
//   band:  int32 section, float top, float height, uint32 run count, uint32 rule count
//   run:   float left, top, width, uint8 align, font, fit, has page marks, outline, 3 unused,
//          uint32 object, uint32 length, bytes
//   rule:  float left, top, width, thickness

namespace nrw::report {
namespace {

// Where the C library makes its temporary files (tmpfile ignores TMPDIR).
#ifdef P_tmpdir
constexpr std::string_view kSpoolFolder = " em " P_tmpdir;
#else
constexpr std::string_view kSpoolFolder = "";
#endif

[[noreturn]] void RaiseSpoolError(std::string_view what) {
  throw Exception(fmt::format("Erro no arquivo temporário de páginas{} ({}): {}", kSpoolFolder,
                              what, SysErrorMessage(errno)));
}

}  // namespace

// A page's record is some kilobytes: read and written a few pages a call, not a few calls a
// page.
PageSpool::PageSpool() : stdio_buffer_(256 * 1024), file_(std::tmpfile()) {
  if (!file_) RaiseSpoolError("criação");
  std::setvbuf(file_.get(), stdio_buffer_.data(), _IOFBF, stdio_buffer_.size());
}

PageSpool::PageSpool(const std::filesystem::path& file)
    : stdio_buffer_(256 * 1024), file_(OpenCFile(file, "w+b")) {
  if (!file_) RaiseSpoolError("criação de " + PathToUtf8(file));
  std::setvbuf(file_.get(), stdio_buffer_.data(), _IOFBF, stdio_buffer_.size());
}

namespace {

// A band's and a run's fixed fields as they lie in the record, put and taken at once.
struct BandFields {
  int32_t Section;
  float Top;
  float Height;
  uint32_t RunCount;
  uint32_t RuleCount;
};
struct RunFields {
  float Left;
  float Top;
  float Width;
  uint8_t Align;
  uint8_t Font;
  uint8_t Fit;
  uint8_t HasPageCount;
  uint8_t Outline;
  uint8_t KeptEnd;
  uint8_t Repeated;
  uint8_t Unused;
  uint32_t Object;
  uint32_t Length;
};
static_assert(sizeof(BandFields) == 20 && sizeof(RunFields) == 28, "no padding in a record");

class RecordReader {
 public:
  explicit RecordReader(std::string_view record) : record_(record) {}

  template <class T>
  T Take() {
    if (cursor_ + sizeof(T) > record_.size()) RaiseSpoolError("leitura");
    T value;
    std::memcpy(&value, record_.data() + cursor_, sizeof value);
    cursor_ += sizeof value;
    return value;
  }
  std::string_view TakeBytes(size_t size) {
    if (cursor_ + size > record_.size()) RaiseSpoolError("leitura");
    const std::string_view bytes = record_.substr(cursor_, size);
    cursor_ += size;
    return bytes;
  }

 private:
  std::string_view record_;
  size_t cursor_ = 0;
};

}  // namespace

// Sized first and filled by pointer: a page is some hundred texts, and an append each would
// cost more than the bytes.
void EncodePage(const PageDisplay& page, std::string& record, size_t at) {
  size_t size = sizeof(uint32_t) + page.Bands().size() * sizeof(BandFields) +
                page.RunCount() * sizeof(RunFields) + page.RuleCount() * sizeof(RuleLine);
  for (size_t i = 0; i < page.RunCount(); ++i) size += page.Run(i).Text.size();
  record.resize(at + size);
  char* out = record.data() + at;
  // Field by field: a whole struct built and then copied would be read back before its
  // parts are stored, which stalls.
  const auto put = [&out](const auto& value) {
    std::memcpy(out, &value, sizeof value);
    out += sizeof value;
  };
  put(static_cast<uint32_t>(page.Bands().size()));
  for (const BandDisplay& band : page.Bands()) {
    put(int32_t{band.Section});
    put(band.Top);
    put(band.Height);
    put(band.RunCount);
    put(band.RuleCount);
    for (uint32_t i = 0; i < band.RunCount; ++i) {
      const TextRun& run = page.Run(band.FirstRun + i);
      put(run.Left);
      put(run.Top);
      put(run.Width);
      put(static_cast<uint8_t>(run.Align));
      put(run.Font);
      put(run.Fit);
      put(static_cast<uint8_t>(run.HasPageCount ? 1 : 0));
      put(run.Outline);
      put(run.KeptEnd);
      put(static_cast<uint8_t>(run.Repeated ? 1 : 0));
      put(uint8_t{0});
      put(run.Object);
      put(static_cast<uint32_t>(run.Text.size()));
      std::memcpy(out, run.Text.data(), run.Text.size());
      out += run.Text.size();
    }
    for (uint32_t i = 0; i < band.RuleCount; ++i) {
      const RuleLine& rule = page.Rule(band.FirstRule + i);
      put(rule.Left);
      put(rule.Top);
      put(rule.Width);
      put(rule.Thickness);
    }
  }
}

void DecodePage(std::string_view record, PageDisplay& page) {
  RecordReader in(record);
  page.Clear();
  const auto bands = in.Take<uint32_t>();
  for (uint32_t b = 0; b < bands; ++b) {
    const auto band = in.Take<BandFields>();
    page.BeginBand(band.Section, band.Top, band.Height);
    for (uint32_t i = 0; i < band.RunCount; ++i) {
      const auto fields = in.Take<RunFields>();
      TextRun& run = page.NewRun();
      run.Left = fields.Left;
      run.Top = fields.Top;
      run.Width = fields.Width;
      run.Align = static_cast<TextAlign>(fields.Align);
      run.Font = fields.Font;
      run.Fit = fields.Fit;
      run.HasPageCount = fields.HasPageCount != 0;
      run.Outline = fields.Outline;
      run.KeptEnd = fields.KeptEnd;
      run.Repeated = fields.Repeated != 0;
      run.Object = fields.Object;
      run.Text.assign(in.TakeBytes(fields.Length));
    }
    for (uint32_t i = 0; i < band.RuleCount; ++i) page.AddRule(in.Take<RuleLine>());
  }
}

void PageSpool::WriteBuffer() {
  if (pages_ != own_pages_) {
    throw Exception("Nenhuma página pode ser gravada depois das páginas de outro relatório.");
  }
  const auto length = static_cast<uint32_t>(buffer_.size() - sizeof(uint32_t));
  std::memcpy(buffer_.data(), &length, sizeof length);
  errno = 0;
  if (OutputWriteFaultInjected() ||
      std::fwrite(buffer_.data(), 1, buffer_.size(), file_.get()) != buffer_.size()) {
    RaiseSpoolError("escrita");
  }
  ++pages_;
  ++own_pages_;
}

void PageSpool::Write(const PageDisplay& page) {
  EncodePage(page, buffer_, sizeof(uint32_t));  // after the record's length, set by WriteBuffer
  WriteBuffer();
}

void PageSpool::Flush() {
  errno = 0;
  if (std::fflush(file_.get()) != 0) RaiseSpoolError("escrita");
}

void PageSpool::AppendFile(const std::filesystem::path& file, int pages,
                           const std::filesystem::path& prepared) {
  pages_ += pages;
  appended_.push_back({file, pages, prepared});
}

void PageSpool::Rewind() {
  Flush();
  std::rewind(file_.get());
  appended_file_.reset();
  prepared_file_.reset();
  reading_open_ = false;
  has_prepared_ = false;
  reading_ = 0;
  read_ = 0;
}

// One appended file is open at a time, however many there are; pages are read in order, so the
// search for a page's file goes on from the file open.
bool PageSpool::ReadRecord(std::string& record, bool unless_prepared) {
  if (read_ >= pages_) return false;
  std::FILE* file = file_.get();
  const Appended* other = nullptr;
  if (read_ >= own_pages_) {
    size_t segment = reading_open_ ? reading_ : 0;
    int before = reading_open_ ? reading_first_ : own_pages_;
    while (segment < appended_.size() && read_ >= before + appended_[segment].Pages) {
      before += appended_[segment].Pages;
      ++segment;
    }
    other = &appended_.at(segment);
    if (!reading_open_ || reading_ != segment) {
      appended_file_.reset();
      prepared_file_.reset();
      reading_open_ = true;
      errno = 0;
      // Its records are not read at all where its text is all that is read.
      if (!unless_prepared || other->Prepared.empty()) {
        appended_file_ = OpenCFile(other->Path, "rb");
        if (!appended_file_) RaiseSpoolError("leitura de " + PathToUtf8(other->Path));
        appended_buffer_.resize(256 * 1024);
        std::setvbuf(appended_file_.get(), appended_buffer_.data(), _IOFBF,
                     appended_buffer_.size());
      }
      if (!other->Prepared.empty()) {
        prepared_file_ = OpenCFile(other->Prepared, "rb");
        if (!prepared_file_) RaiseSpoolError("leitura de " + PathToUtf8(other->Prepared));
        prepared_buffer_.resize(256 * 1024);
        std::setvbuf(prepared_file_.get(), prepared_buffer_.data(), _IOFBF,
                     prepared_buffer_.size());
      }
      reading_ = segment;
      reading_first_ = before;
    }
    file = appended_file_.get();
  }
  has_prepared_ = false;
  // The file's name is only put into words for a failure, with the read's errno kept.
  const auto fail = [other] {
    const int error = errno;
    const std::string what = other != nullptr ? "leitura de " + PathToUtf8(other->Path) : "leitura";
    errno = error;
    RaiseSpoolError(what);
  };
  errno = 0;
  uint32_t length = 0;
  if (file == nullptr) {
    record.clear();  // passed over: its text is read below
  } else {
    if (std::fread(&length, sizeof length, 1, file) != 1) fail();
    record.resize(length);
    if (std::fread(record.data(), 1, length, file) != length) fail();
  }
  if (other != nullptr && prepared_file_) {
    const auto fail_prepared = [other] {
      RaiseSpoolError("leitura de " + PathToUtf8(other->Prepared));
    };
    if (std::fread(&length, sizeof length, 1, prepared_file_.get()) != 1) fail_prepared();
    prepared_.resize(length);
    if (std::fread(prepared_.data(), 1, length, prepared_file_.get()) != length) fail_prepared();
    has_prepared_ = true;
  }
  ++read_;
  return true;
}

bool PageSpool::Read(PageDisplay& page) {
  page.Clear();
  if (!ReadRecord(buffer_)) return false;
  DecodePage(buffer_, page);
  return true;
}

}  // namespace nrw::report
