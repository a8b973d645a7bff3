// KVN as the environment's own DOS process sees it: the variable is looked
// up in the environment block its PSP points to, as any DOS program does.
#pragma once
#include <string>

#include "help/help_viewer.h"
#include "pc/dos/dos.h"
#include "pc/machine.h"

namespace kvn {

inline HelpViewer::EnvLookup machine_environment(Machine& m) {
  return [&m](const std::string& name) {
    uint16_t psp = m.dos().current_psp();
    if (!psp) return std::string();
    uint16_t env_seg = m.memory().read16((uint32_t(psp) << 4) + 0x2C);
    return dos_environment_value(m.memory(), env_seg, name);
  };
}

}  // namespace kvn
