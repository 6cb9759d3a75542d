#include "nrw/rtl/format_settings.h"

namespace nrw {

namespace {

TFormatSettings& CurrentSettings() {
  static TFormatSettings settings;
  return settings;
}

}  // namespace

const TFormatSettings& FormatSettings() {
  return CurrentSettings();
}

// The host replaces the settings before a run, on its own thread; nothing reads them concurrently.
void SetFormatSettings(const TFormatSettings& settings) {
  CurrentSettings() = settings;
}

}  // namespace nrw
