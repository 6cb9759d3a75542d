#include "nrwhost/progress.h"

#include <fmt/format.h>
#include <unistd.h>

#include <algorithm>
#include <string>

namespace nrw::nrwhost {
namespace {

constexpr int kBarWidth = 30;

std::string BarLine(const std::string& label, int done, int total) {
  const int bounded = std::clamp(done, 0, std::max(total, 0));
  const int filled = total > 0 ? bounded * kBarWidth / total : 0;
  return fmt::format("\r{} [{}{}] {}/{}", label, std::string(filled, '#'),
                     std::string(kBarWidth - filled, '.'), done, total);
}

}  // namespace

TProgressBar::TProgressBar() : TProgressBar(stderr, ::isatty(STDERR_FILENO) == 1) {}

TProgressBar::TProgressBar(std::FILE* stream, bool active) : stream_(stream), active_(active) {}

TProgressBar::~TProgressBar() {
  Finish();
}

void TProgressBar::Update(int done, int total) {
  if (!active_) return;
  std::fputs(BarLine(label_, done, total).c_str(), stream_);
  std::fflush(stream_);
  drawn_ = true;
}

void TProgressBar::Finish() {
  if (active_ && drawn_) {
    std::fputs("\r\033[K", stream_);
    std::fflush(stream_);
  }
  active_ = false;
  drawn_ = false;
}

}  // namespace nrw::nrwhost
