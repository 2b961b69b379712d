// The one failure of the archive layer: a message the caller shows as it is.
#pragma once

#include "platform/rtl/exceptions.h"

namespace quaver {

QUAVER_EXCEPTION_CLASS(EArchiveError, Exception);

}  // namespace quaver
