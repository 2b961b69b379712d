#include "platform/rtl/format_settings.h"

namespace quaver {

TFormatSettings FormatSettings;

const TFormatSettings& DefaultFormatSettings() {
  static const TFormatSettings defaults;
  return defaults;
}

namespace {
// Made as the library loads, as the stop watcher is (see platform/fib/stop_watch.cpp).
[[maybe_unused]] const TFormatSettings& defaultsMade = DefaultFormatSettings();
}  // namespace

FormatSettingsGuard::FormatSettingsGuard() : saved_(FormatSettings) {}

FormatSettingsGuard::FormatSettingsGuard(const TFormatSettings& settings) : saved_(FormatSettings) {
  FormatSettings = settings;
}

FormatSettingsGuard::~FormatSettingsGuard() { FormatSettings = saved_; }

}  // namespace quaver
