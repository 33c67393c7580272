// Win32 hands pointers back in integer-sized message parameters and window
// data; this is the one place they turn into pointers again.
#pragma once

#include <windows.h>

namespace bramil::host::win32 {

template <class T>
T* pointer_from(LONG_PTR value) {
  return reinterpret_cast<T*>(value);  // NOLINT(performance-no-int-to-ptr)
}

}  // namespace bramil::host::win32
