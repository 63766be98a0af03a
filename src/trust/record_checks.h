#pragma once

#include "base/error.h"
#include "trust/device_data.h"

namespace kolibrant {

// The rules a stored record must meet before it is trusted: the list sizes, then each
// saved pc in list order, then each helper. The first broken rule decides the message.
// Names, BindIP and the switches are not judged.
Status checkStoredRecord(const deviceData& data);

}  // namespace kolibrant
