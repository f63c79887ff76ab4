#pragma once
// The two tables that turn what the platform reports into run error numbers.

#include "core/run_error.hpp"
#include "platform/file_system.hpp"

namespace squash::core {

// The run error for a call refused with the platform's error code `code`.
RunErrorNumber run_error_for_platform_code(platform::ErrorCode code);

// The run error for a device error code (only its low four bits count).
RunErrorNumber run_error_for_device_code(platform::DeviceError code);

}  // namespace squash::core
