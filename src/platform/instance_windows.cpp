#include "platform/instance_windows.h"

#include "platform/instance.h"
#include "trust/atomic_file.h"
#include "trust/storage.h"
#include "winapi/error_text.h"
#include "winapi/text.h"

namespace kolibrant {

Result<InstanceMark> oneInstance() {
  auto path = profilePath();
  if (!path) return fail(path.error());
  std::wstring name = win::pstr(instanceMutexName(pathText(*path)));
  InstanceMark mark;
  mark.mutex = win::KernelHandle(::CreateMutexW(nullptr, FALSE, name.c_str()));
  // Read at once: the flag lives in the thread's last error.
  DWORD created = ::GetLastError();
  if (!mark.mutex) return fail(win::error(created));
  mark.anotherRunning = created == ERROR_ALREADY_EXISTS;
  return mark;
}

}  // namespace kolibrant
