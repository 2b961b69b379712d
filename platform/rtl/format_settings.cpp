#include "platform/rtl/format_settings.h"

namespace quaver {

TFormatSettings FormatSettings;

const TFormatSettings& DefaultFormatSettings() {
  static const TFormatSettings defaults;
  return defaults;
}

FormatSettingsGuard::FormatSettingsGuard() : saved_(FormatSettings) {}

FormatSettingsGuard::FormatSettingsGuard(const TFormatSettings& settings) : saved_(FormatSettings) {
  FormatSettings = settings;
}

FormatSettingsGuard::~FormatSettingsGuard() { FormatSettings = saved_; }

}  // namespace quaver
