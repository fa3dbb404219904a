// Small owners for Win32 resources that live inside one call. Each closes what
// it holds on every path out of the call and keeps GetLastError as it was.
#pragma once

#include <windows.h>

#include <utility>

namespace frame {

// Traits give the handle type, its invalid value and how to close it.
template <typename Traits>
class UniqueResource {
 public:
  using T = typename Traits::Type;
  UniqueResource() = default;
  explicit UniqueResource(T value) : value_(value) {}
  UniqueResource(const UniqueResource&) = delete;
  UniqueResource& operator=(const UniqueResource&) = delete;
  UniqueResource(UniqueResource&& other) noexcept : value_(other.release()) {}
  UniqueResource& operator=(UniqueResource&& other) noexcept {
    reset(other.release());
    return *this;
  }
  ~UniqueResource() { reset(); }

  T get() const { return value_; }
  T* put() {
    reset();
    return &value_;
  }
  explicit operator bool() const { return value_ != Traits::Invalid(); }
  T release() { return std::exchange(value_, Traits::Invalid()); }
  void reset(T value = Traits::Invalid()) {
    T old = std::exchange(value_, value);
    if (old != Traits::Invalid()) {
      const DWORD error = GetLastError();
      Traits::Close(old);
      SetLastError(error);
    }
  }

 private:
  T value_ = Traits::Invalid();
};

struct HandleTraits {
  using Type = HANDLE;
  static HANDLE Invalid() { return nullptr; }
  static void Close(HANDLE h) { CloseHandle(h); }
};
struct FileTraits {
  using Type = HANDLE;
  static HANDLE Invalid() { return INVALID_HANDLE_VALUE; }
  static void Close(HANDLE h) { CloseHandle(h); }
};
struct MappedViewTraits {
  using Type = const void*;
  static const void* Invalid() { return nullptr; }
  static void Close(const void* view) { UnmapViewOfFile(view); }
};
struct HeapTraits {
  using Type = void*;
  static void* Invalid() { return nullptr; }
  static void Close(void* p) { HeapFree(GetProcessHeap(), 0, p); }
};

// A handle for which null is invalid (processes, threads, jobs).
using UniqueHandle = UniqueResource<HandleTraits>;
// A view of a file mapping (MapViewOfFile).
using UniqueMappedView = UniqueResource<MappedViewTraits>;
// A file handle, for which INVALID_HANDLE_VALUE is invalid.
using UniqueFile = UniqueResource<FileTraits>;

// The one way to get a working buffer whose size is known only at run time:
// `count` elements from the process heap (no C++ runtime behind it), freed
// on the way out. Null when the heap has no room or the size overflows.
template <typename T>
class ScratchBuffer {
 public:
  ScratchBuffer() = default;
  explicit ScratchBuffer(size_t count) {
    if (count <= static_cast<size_t>(-1) / sizeof(T)) memory_.reset(HeapAlloc(GetProcessHeap(), 0, count * sizeof(T)));
  }
  T* get() const { return static_cast<T*>(memory_.get()); }
  T& operator[](size_t i) const { return get()[i]; }
  explicit operator bool() const { return static_cast<bool>(memory_); }

 private:
  UniqueResource<HeapTraits> memory_;
};

// Owns both handles that CreateProcess returns.
struct UniqueProcessInformation {
  PROCESS_INFORMATION info{};
  UniqueProcessInformation() = default;
  UniqueProcessInformation(const UniqueProcessInformation&) = delete;
  UniqueProcessInformation& operator=(const UniqueProcessInformation&) = delete;
  ~UniqueProcessInformation() {
    const DWORD error = GetLastError();
    if (info.hThread != nullptr) CloseHandle(info.hThread);
    if (info.hProcess != nullptr) CloseHandle(info.hProcess);
    SetLastError(error);
  }
};

// A registry key; the predefined roots (HKEY_CLASSES_ROOT and its siblings,
// whose values have the top bit set) are never closed.
inline bool IsPredefinedKey(HKEY key) {
  return (reinterpret_cast<ULONG_PTR>(key) & 0x80000000u) != 0;
}
struct KeyTraits {
  using Type = HKEY;
  static HKEY Invalid() { return nullptr; }
  static void Close(HKEY key) {
    if (!IsPredefinedKey(key)) RegCloseKey(key);
  }
};
using UniqueHKey = UniqueResource<KeyTraits>;

// A COM interface pointer, released on the way out.
template <typename I>
class ComPtr {
 public:
  ComPtr() = default;
  ComPtr(const ComPtr&) = delete;
  ComPtr& operator=(const ComPtr&) = delete;
  ~ComPtr() { reset(); }
  I* get() const { return p_; }
  I* operator->() const { return p_; }
  I** put() {
    reset();
    return &p_;
  }
  void** put_void() { return reinterpret_cast<void**>(put()); }
  explicit operator bool() const { return p_ != nullptr; }
  void reset() {
    if (p_ != nullptr) {
      const DWORD error = GetLastError();
      std::exchange(p_, nullptr)->Release();
      SetLastError(error);
    }
  }

 private:
  I* p_ = nullptr;
};

}  // namespace frame
