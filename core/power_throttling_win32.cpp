// Win32: SetProcessInformation(ProcessPowerThrottling) with the throttling policies asked for
// under the process's own control and off. The function appeared in Windows 8, so it is looked
// up in kernel32 at run time: a static import would keep the program from starting on Windows 7.
#include <windows.h>

#include "core/power_throttling.h"

namespace vestrano {
namespace {

using SetProcessInformationFunction = BOOL(WINAPI*)(HANDLE, PROCESS_INFORMATION_CLASS, LPVOID,
                                                    DWORD);

ThrottlingRequest AskSystem(SetProcessInformationFunction set_information, unsigned opt_outs) {
  PROCESS_POWER_THROTTLING_STATE state{};
  state.Version = PROCESS_POWER_THROTTLING_CURRENT_VERSION;
  // Controlled by the process, and not set: run at full speed, honour timeBeginPeriod.
  if (opt_outs & OptOutExecutionSpeed)
    state.ControlMask |= PROCESS_POWER_THROTTLING_EXECUTION_SPEED;
  if (opt_outs & OptOutTimerResolution)
    state.ControlMask |= PROCESS_POWER_THROTTLING_IGNORE_TIMER_RESOLUTION;
  state.StateMask = 0;
  if (set_information(GetCurrentProcess(), ProcessPowerThrottling, &state, sizeof state))
    return ThrottlingRequest::Taken;
  // Wine has the function but implements none of its classes.
  const DWORD error = GetLastError();
  return error == ERROR_INVALID_FUNCTION || error == ERROR_CALL_NOT_IMPLEMENTED
             ? ThrottlingRequest::NotOffered
             : ThrottlingRequest::Refused;
}

}  // namespace

ThrottlingRequest AskNotToBeThrottled() {
  const HMODULE kernel = GetModuleHandleA("kernel32.dll");
  const auto set_information =
      kernel == nullptr ? nullptr
                        : reinterpret_cast<SetProcessInformationFunction>(reinterpret_cast<void*>(
                              GetProcAddress(kernel, "SetProcessInformation")));
  if (set_information == nullptr) return ThrottlingRequest::NotOffered;
  return AskNotToBeThrottled(
      [set_information](unsigned opt_outs) { return AskSystem(set_information, opt_outs); });
}

}  // namespace vestrano
