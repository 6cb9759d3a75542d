#include "report/page_spool.h"

#include <fmt/format.h>

#include <cerrno>
#include <cstring>

#include "host/exceptions.h"
#include "host/system_error.h"

// A page's record, in native byte order (the spool never leaves the process), preceded by its
// length (uint32):
//   page:  int32 number, uint32 band count, then each band followed by its runs and rules
//   band:  int32 section, float top, float height, uint32 run count, uint32 rule count
//   run:   float left, top, width, uint8 align, font, fit, has page marks, uint32 length, bytes
//   rule:  float left, top, width, thickness

namespace nrw::report {
namespace {

[[noreturn]] void RaiseSpoolError(std::string_view what) {
  throw Exception(
      fmt::format("Erro no arquivo temporário de páginas ({}): {}", what, SysErrorMessage(errno)));
}

}  // namespace

PageSpool::PageSpool() : file_(std::tmpfile()) {
  if (!file_) RaiseSpoolError("criação");
}

template <class T>
void PageSpool::Put(const T& value) {
  buffer_.append(reinterpret_cast<const char*>(&value), sizeof value);
}

template <class T>
T PageSpool::Take() {
  if (cursor_ + sizeof(T) > buffer_.size()) RaiseSpoolError("leitura");
  T value;
  std::memcpy(&value, buffer_.data() + cursor_, sizeof value);
  cursor_ += sizeof value;
  return value;
}

void PageSpool::Write(const PageDisplay& page) {
  buffer_.clear();
  Put(uint32_t{0});  // the record's length, set below
  Put(int32_t{page.Number});
  Put(static_cast<uint32_t>(page.Bands().size()));
  for (const BandDisplay& band : page.Bands()) {
    Put(int32_t{band.Section});
    Put(band.Top);
    Put(band.Height);
    Put(band.RunCount);
    Put(band.RuleCount);
    for (uint32_t i = 0; i < band.RunCount; ++i) {
      const TextRun& run = page.Run(band.FirstRun + i);
      Put(run.Left);
      Put(run.Top);
      Put(run.Width);
      Put(static_cast<uint8_t>(run.Align));
      Put(run.Font);
      Put(run.Fit);
      Put(static_cast<uint8_t>(run.HasPageCount ? 1 : 0));
      Put(static_cast<uint32_t>(run.Text.size()));
      buffer_ += run.Text;
    }
    for (uint32_t i = 0; i < band.RuleCount; ++i) {
      const RuleLine& rule = page.Rule(band.FirstRule + i);
      Put(rule.Left);
      Put(rule.Top);
      Put(rule.Width);
      Put(rule.Thickness);
    }
  }
  const auto length = static_cast<uint32_t>(buffer_.size() - sizeof(uint32_t));
  std::memcpy(buffer_.data(), &length, sizeof length);
  errno = 0;
  if (std::fwrite(buffer_.data(), 1, buffer_.size(), file_.get()) != buffer_.size()) {
    RaiseSpoolError("escrita");
  }
  ++pages_;
}

void PageSpool::Rewind() {
  errno = 0;
  if (std::fflush(file_.get()) != 0) RaiseSpoolError("escrita");
  std::rewind(file_.get());
  read_ = 0;
}

bool PageSpool::Read(PageDisplay& page) {
  page.Clear();
  if (read_ >= pages_) return false;
  errno = 0;
  uint32_t length = 0;
  if (std::fread(&length, sizeof length, 1, file_.get()) != 1) RaiseSpoolError("leitura");
  buffer_.resize(length);
  if (std::fread(buffer_.data(), 1, length, file_.get()) != length) RaiseSpoolError("leitura");
  cursor_ = 0;
  page.Number = Take<int32_t>();
  const auto bands = Take<uint32_t>();
  for (uint32_t b = 0; b < bands; ++b) {
    const auto section = Take<int32_t>();
    const auto top = Take<float>();
    const auto height = Take<float>();
    const auto runs = Take<uint32_t>();
    const auto rules = Take<uint32_t>();
    page.BeginBand(section, top, height);
    for (uint32_t i = 0; i < runs; ++i) {
      TextRun& run = page.NewRun();
      run.Left = Take<float>();
      run.Top = Take<float>();
      run.Width = Take<float>();
      run.Align = static_cast<TextAlign>(Take<uint8_t>());
      run.Font = Take<uint8_t>();
      run.Fit = Take<uint8_t>();
      run.HasPageCount = Take<uint8_t>() != 0;
      const auto size = Take<uint32_t>();
      if (cursor_ + size > buffer_.size()) RaiseSpoolError("leitura");
      run.Text.assign(buffer_, cursor_, size);
      cursor_ += size;
    }
    for (uint32_t i = 0; i < rules; ++i) {
      RuleLine rule;
      rule.Left = Take<float>();
      rule.Top = Take<float>();
      rule.Width = Take<float>();
      rule.Thickness = Take<float>();
      page.AddRule(rule);
    }
  }
  ++read_;
  return true;
}

}  // namespace nrw::report
