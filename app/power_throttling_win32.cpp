// Win32: SetProcessInformation(ProcessPowerThrottling) with both throttling policies under the
// process's own control and both off. The function appeared in Windows 8, so it is looked up in
// kernel32 at run time: a static import would keep the program from starting on Windows 7.
#include <windows.h>

#include "app/power_throttling.h"

namespace vestrano {
namespace {

using SetProcessInformationFunction = BOOL(WINAPI*)(HANDLE, PROCESS_INFORMATION_CLASS, LPVOID,
                                                    DWORD);

}  // namespace

bool AskNotToBeThrottled() {
  const HMODULE kernel = GetModuleHandleA("kernel32.dll");
  if (kernel == nullptr) return false;
  const auto set_information = reinterpret_cast<SetProcessInformationFunction>(
      reinterpret_cast<void*>(GetProcAddress(kernel, "SetProcessInformation")));
  if (set_information == nullptr) return false;
  PROCESS_POWER_THROTTLING_STATE state{};
  state.Version = PROCESS_POWER_THROTTLING_CURRENT_VERSION;
  // Controlled by the process, and not set: run at full speed, honour timeBeginPeriod.
  state.ControlMask =
      PROCESS_POWER_THROTTLING_EXECUTION_SPEED | PROCESS_POWER_THROTTLING_IGNORE_TIMER_RESOLUTION;
  state.StateMask = 0;
  return set_information(GetCurrentProcess(), ProcessPowerThrottling, &state, sizeof state) != 0;
}

}  // namespace vestrano
