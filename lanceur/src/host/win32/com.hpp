// Ownership of COM references and runtime-allocated strings, and the host's
// own callback objects on the WebView2 SDK's interfaces.
#pragma once

#include <objbase.h>
#include <windows.h>
// The SDK's header builds on the declarations of the two above.
#include <WebView2.h>

#include <atomic>
#include <functional>
#include <string>
#include <string_view>
#include <utility>

#include "os/win32/text.hpp"

namespace bramil::host::win32 {

// One counted reference, released when the owner goes.
template <class T>
class ComPtr {
 public:
  ComPtr() = default;
  ComPtr(const ComPtr&) = delete;
  ComPtr& operator=(const ComPtr&) = delete;
  ComPtr(ComPtr&& other) noexcept : pointer_(std::exchange(other.pointer_, nullptr)) {}
  ComPtr& operator=(ComPtr&& other) noexcept {
    if (this != &other) {
      reset();
      pointer_ = std::exchange(other.pointer_, nullptr);
    }
    return *this;
  }
  ~ComPtr() { reset(); }

  // Takes over a reference the caller already holds.
  static ComPtr adopt(T* pointer) {
    ComPtr owner;
    owner.pointer_ = pointer;
    return owner;
  }
  // Adds a reference of its own.
  static ComPtr share(T* pointer) {
    if (pointer != nullptr) {
      pointer->AddRef();
    }
    return adopt(pointer);
  }

  [[nodiscard]] T* get() const { return pointer_; }
  T* operator->() const { return pointer_; }
  explicit operator bool() const { return pointer_ != nullptr; }
  // For out-parameters: drops what was held, then receives a new reference.
  T** put() {
    reset();
    return &pointer_;
  }
  void reset() {
    if (auto* pointer = std::exchange(pointer_, nullptr)) {
      pointer->Release();
    }
  }

  // The object's interface `Other`, whose identifier is `iid`, or nothing
  // when it has none. mingw-w64 knows no __uuidof for the SDK's interfaces,
  // so the identifier is named by the caller.
  template <class Other>
  [[nodiscard]] ComPtr<Other> query(REFIID iid) const {
    ComPtr<Other> other;
    if (pointer_ != nullptr) {
      void* raw = nullptr;
      if (SUCCEEDED(pointer_->QueryInterface(iid, &raw))) {
        other = ComPtr<Other>::adopt(static_cast<Other*>(raw));
      }
    }
    return other;
  }

 private:
  T* pointer_ = nullptr;
};

// A string the runtime allocated for us with CoTaskMemAlloc.
class TaskString {
 public:
  TaskString() = default;
  TaskString(const TaskString&) = delete;
  TaskString& operator=(const TaskString&) = delete;
  ~TaskString() { CoTaskMemFree(text_); }

  LPWSTR* put() {
    CoTaskMemFree(std::exchange(text_, nullptr));
    return &text_;
  }
  [[nodiscard]] std::wstring_view view() const {
    return text_ == nullptr ? std::wstring_view() : text_;
  }

 private:
  LPWSTR text_ = nullptr;
};

// A COM object of ours answering one WebView2 callback interface (IUnknown,
// and Invoke with `Arguments`) with a C++ function. Starts with one
// reference, the caller's; the runtime may add and drop references from any
// thread.
template <class Interface, const IID& interface_id, class... Arguments>
class Callback final : public Interface {
 public:
  using Function = std::function<HRESULT(Arguments...)>;

  static ComPtr<Interface> make(Function function) {
    // The last Release deletes it.
    auto* callback = new Callback(std::move(function));  // NOLINT(cppcoreguidelines-owning-memory)
    return ComPtr<Interface>::adopt(callback);
  }

  Callback(const Callback&) = delete;
  Callback& operator=(const Callback&) = delete;

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) noexcept override {
    if (out == nullptr) {
      return E_POINTER;
    }
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, interface_id)) {
      AddRef();
      *out = static_cast<Interface*>(this);
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() noexcept override { return ++references_; }
  ULONG STDMETHODCALLTYPE Release() noexcept override {
    ULONG left = --references_;
    if (left == 0) {
      delete this;  // NOLINT(cppcoreguidelines-owning-memory)
    }
    return left;
  }
  // The runtime calls this; no exception may cross back into it.
  HRESULT STDMETHODCALLTYPE Invoke(Arguments... arguments) noexcept override {
    try {
      return function_(arguments...);
    } catch (...) {
      return E_UNEXPECTED;
    }
  }

 private:
  explicit Callback(Function function) : function_(std::move(function)) {}
  ~Callback() = default;

  std::atomic<ULONG> references_{1};
  Function function_;
};

// HRESULT_FROM_WIN32 as a function, so that a constant's literal suffix is
// not spelt out in the caller's code.
constexpr HRESULT from_win32(DWORD error) { return HRESULT_FROM_WIN32(error); }

}  // namespace bramil::host::win32
