// The backend slot: the only state the main thread and the supervisor share.
#pragma once

#include <memory>
#include <mutex>

#include "os/process.hpp"

namespace bramil::backend {

class BackendSlot {
 public:
  // The supervisor's single store. A previous content is released, never
  // terminated.
  void store(std::unique_ptr<os::Process> outcome);
  // The exit handler's take: the content moves out and the slot is empty.
  std::unique_ptr<os::Process> take();

 private:
  std::mutex lock_;
  std::unique_ptr<os::Process> content_;
};

}  // namespace bramil::backend
