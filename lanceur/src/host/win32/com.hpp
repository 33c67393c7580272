// Ownership of COM references and runtime-allocated strings, the host's own
// callback objects, and UTF-8 / UTF-16 conversion at the Win32 boundary.
#pragma once

#include <objbase.h>
#include <windows.h>

#include <atomic>
#include <functional>
#include <string>
#include <string_view>
#include <utility>

#include "host/win32/webview2.hpp"

namespace bramil::host::win32 {

// One counted reference, released when the owner goes. Works for our own
// table-based WebView2 declarations and for the SDK's C++ interfaces alike.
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
      add_ref(pointer);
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
      release(pointer);
    }
  }

  // The object's interface `Other`, or nothing when it has none.
  template <class Other>
  [[nodiscard]] ComPtr<Other> query() const {
    ComPtr<Other> other;
    if (pointer_ != nullptr) {
      void* raw = nullptr;
      if (SUCCEEDED(query_interface(pointer_, Other::iid, &raw))) {
        other = ComPtr<Other>::adopt(static_cast<Other*>(raw));
      }
    }
    return other;
  }

 private:
  static void add_ref(T* pointer) {
    if constexpr (requires { pointer->vtbl; }) {
      pointer->vtbl->unknown.AddRef(pointer);
    } else {
      pointer->AddRef();
    }
  }
  static void release(T* pointer) {
    if constexpr (requires { pointer->vtbl; }) {
      pointer->vtbl->unknown.Release(pointer);
    } else {
      pointer->Release();
    }
  }
  static HRESULT query_interface(T* pointer, const IID& iid, void** out) {
    if constexpr (requires { pointer->vtbl; }) {
      return pointer->vtbl->unknown.QueryInterface(pointer, iid, out);
    } else {
      return pointer->QueryInterface(iid, out);
    }
  }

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

// A COM object of ours answering one WebView2 callback interface (IUnknown
// and Invoke) with a C++ function. Starts with one reference, the caller's.
template <class Interface, class... Arguments>
class Callback final : public Interface {
 public:
  using Function = std::function<HRESULT(Arguments...)>;

  static ComPtr<Interface> make(Function function) {
    // Released through the table: the last Release deletes it.
    auto* callback = new Callback(std::move(function));  // NOLINT(cppcoreguidelines-owning-memory)
    return ComPtr<Interface>::adopt(callback);
  }

  Callback(const Callback&) = delete;
  Callback& operator=(const Callback&) = delete;

 private:
  explicit Callback(Function function) : Interface{&table}, function_(std::move(function)) {}
  ~Callback() = default;

  static Callback* self(Interface* object) { return static_cast<Callback*>(object); }

  static HRESULT STDMETHODCALLTYPE query_interface(Interface* object, REFIID iid, void** out) {
    if (out == nullptr) {
      return E_POINTER;
    }
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, Interface::iid)) {
      add_ref(object);
      *out = object;
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  static ULONG STDMETHODCALLTYPE add_ref(Interface* object) { return ++self(object)->references_; }
  static ULONG STDMETHODCALLTYPE release(Interface* object) {
    ULONG left = --self(object)->references_;
    if (left == 0) {
      delete self(object);  // NOLINT(cppcoreguidelines-owning-memory)
    }
    return left;
  }
  // The runtime calls this; no exception may cross back into it.
  static HRESULT STDMETHODCALLTYPE invoke(Interface* object, Arguments... arguments) noexcept {
    try {
      return self(object)->function_(arguments...);
    } catch (...) {
      return E_UNEXPECTED;
    }
  }

  static constexpr typename Interface::Vtbl table{{&query_interface, &add_ref, &release}, &invoke};

  std::atomic<ULONG> references_{1};
  Function function_;
};

// HRESULT_FROM_WIN32 as a function, so that a constant's literal suffix is
// not spelt out in the caller's code.
constexpr HRESULT from_win32(DWORD error) { return HRESULT_FROM_WIN32(error); }

std::wstring to_wide(std::string_view utf8);
std::string to_utf8(std::wstring_view wide);

}  // namespace bramil::host::win32
