#pragma once

#include <string>

#include "foundation/Log.h"

namespace Orvane {
namespace Core {

// The engine version text, "2.2.8.release".
std::string QZVersion();

// Local wall-clock time, "YYYY-MM-DD HH:MM:SS.mmm".
std::string GetTimeLabel();

// Ends the process at once (abnormal termination).
[[noreturn]] void QZAbort();

} // namespace Core
} // namespace Orvane
