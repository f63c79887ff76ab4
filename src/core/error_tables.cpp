#include "core/error_tables.hpp"

#include <array>
#include <cstddef>

namespace squash::core {
namespace {

// Platform error table, indexed by the platform's code 00h..21h; 22h and above give 75.
// The table is kept whole; the rows marked are codes that the POSIX layer never gives,
// since no host error is translated into them (platform/posix/posix_host_errors.cpp).
constexpr std::array<RunErrorNumber, 0x22> PLATFORM_ERROR_TABLE{
    UNDESCRIBED_FAILURE,  // 00h no error reported  [never from this host]
    ACCESS_DENIED,        // 01h invalid function  [never from this host]
    FILE_NOT_FOUND,       // 02h file not found
    PATH_NOT_FOUND,       // 03h path not found
    TOO_MANY_OPEN_FILES,  // 04h too many open files
    ACCESS_DENIED,        // 05h access denied
    UNDESCRIBED_FAILURE,  // 06h invalid handle
    MEMORY_DAMAGED,       // 07h memory control blocks destroyed  [never from this host]
    OUT_OF_MEMORY,        // 08h insufficient memory
    MEMORY_DAMAGED,       // 09h invalid memory block  [never from this host]
    MEMORY_DAMAGED,       // 0Ah invalid environment  [never from this host]
    UNDESCRIBED_FAILURE,  // 0Bh invalid format  [never from this host]
    UNDESCRIBED_FAILURE,  // 0Ch invalid access code  [never from this host]
    UNDESCRIBED_FAILURE,  // 0Dh invalid data  [never from this host]
    NO_SUCH_DEVICE,       // 0Eh reserved  [never from this host]
    NO_SUCH_DEVICE,       // 0Fh invalid drive
    ACCESS_DENIED,        // 10h attempt to remove the current directory  [never from this host]
    DIFFERENT_DRIVES,     // 11h not the same device  [never from this host]
    FILE_NOT_FOUND,       // 12h no more files  [never from this host]
    WRITE_PROTECTED,      // 13h disk write-protected
    NO_SUCH_DEVICE,       // 14h unknown unit  [never from this host]
    DRIVE_NOT_READY,      // 15h drive not ready
    UNDESCRIBED_FAILURE,  // 16h unknown command  [never from this host]
    MEDIUM_ERROR,         // 17h data error (CRC)  [never from this host]
    UNDESCRIBED_FAILURE,  // 18h bad request structure length  [never from this host]
    MEDIUM_ERROR,         // 19h seek error  [never from this host]
    MEDIUM_ERROR,         // 1Ah unknown medium  [never from this host]
    MEDIUM_ERROR,         // 1Bh sector not found  [never from this host]
    DEVICE_OUT_OF_PAPER,  // 1Ch printer out of paper  [never from this host]
    MEDIUM_ERROR,         // 1Dh write fault  [never from this host]
    MEDIUM_ERROR,         // 1Eh read fault  [never from this host]
    DEVICE_FAILURE,       // 1Fh general failure  [never from this host]
    WRITE_PROTECTED,      // 20h sharing violation
    WRITE_PROTECTED,      // 21h lock violation
};
constexpr RunErrorNumber PLATFORM_CODE_UNLISTED = ACCESS_DENIED;

// Device error table, indexed by the device error code 0..15. The POSIX layer reports
// an input/output error as a read fault, a write fault or a general failure only.
constexpr std::array<RunErrorNumber, 16> DEVICE_ERROR_TABLE{
    WRITE_PROTECTED,      // 0 write-protected  [never from this host]
    NO_SUCH_DEVICE,       // 1 unknown unit  [never from this host]
    DRIVE_NOT_READY,      // 2 drive not ready  [never from this host]
    UNDESCRIBED_FAILURE,  // 3 unknown command  [never from this host]
    MEDIUM_ERROR,         // 4 data error (CRC)  [never from this host]
    UNDESCRIBED_FAILURE,  // 5 bad request structure length  [never from this host]
    MEDIUM_ERROR,         // 6 seek error  [never from this host]
    MEDIUM_ERROR,         // 7 unknown medium  [never from this host]
    MEDIUM_ERROR,         // 8 sector not found  [never from this host]
    DEVICE_OUT_OF_PAPER,  // 9 printer out of paper  [never from this host]
    MEDIUM_ERROR,         // 10 write fault
    MEDIUM_ERROR,         // 11 read fault
    DEVICE_FAILURE,       // 12 general failure
    UNDESCRIBED_FAILURE,  // 13 sharing violation  [never from this host]
    UNDESCRIBED_FAILURE,  // 14 lock violation  [never from this host]
    UNDESCRIBED_FAILURE,  // 15 invalid disk change  [never from this host]
};
constexpr unsigned DEVICE_CODE_MASK = 0x0F;

}  // namespace

RunErrorNumber run_error_for_platform_code(platform::ErrorCode code) {
  const auto index = static_cast<std::size_t>(code);
  return index < PLATFORM_ERROR_TABLE.size() ? PLATFORM_ERROR_TABLE[index] : PLATFORM_CODE_UNLISTED;
}

RunErrorNumber run_error_for_device_code(platform::DeviceError code) {
  return DEVICE_ERROR_TABLE[static_cast<unsigned>(code) & DEVICE_CODE_MASK];
}

}  // namespace squash::core
