#include "runtime/runtime_image.h"

#include "runtime/emulator_bytes.h"
#include "runtime/runtime_bytes.h"

namespace kvn {

namespace {
// The emulator keeps nothing in its data area yet; one paragraph keeps the
// layout of the executable (code, data, run-time) the same as it will be.
constexpr uint8_t kEmulatorData[16] = {};
}  // namespace

std::span<const uint8_t> runtime_image() { return {k_runtime_bytes, sizeof k_runtime_bytes}; }
std::span<const uint8_t> emulator_code_image() { return {k_emulator_bytes, sizeof k_emulator_bytes}; }
std::span<const uint8_t> emulator_data_image() { return {kEmulatorData, sizeof kEmulatorData}; }

}  // namespace kvn
