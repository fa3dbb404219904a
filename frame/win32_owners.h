// Small owners for Win32 resources that live inside one call. Each closes what
// it holds on every path out of the call and leaves GetLastError as it was:
// closing a valid handle, key, view or heap block we own sets the last error
// only on failure, so those closes need no help; a release that may run code
// of others (a COM Release, a host's unlock) keeps it with LastErrorKeeper.
#pragma once

#include <windows.h>

#include <utility>

namespace frame {

// Puts GetLastError back as it was when the keeper was made.
class LastErrorKeeper {
 public:
  LastErrorKeeper() = default;
  LastErrorKeeper(const LastErrorKeeper&) = delete;
  LastErrorKeeper& operator=(const LastErrorKeeper&) = delete;
  ~LastErrorKeeper() { SetLastError(error_); }

 private:
  DWORD error_ = GetLastError();
};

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
    if (old != Traits::Invalid()) Traits::Close(old);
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

// A handle for which null is invalid (processes, threads, jobs).
using UniqueHandle = UniqueResource<HandleTraits>;
// A view of a file mapping (MapViewOfFile).
using UniqueMappedView = UniqueResource<MappedViewTraits>;
// A file handle, for which INVALID_HANDLE_VALUE is invalid.
using UniqueFile = UniqueResource<FileTraits>;

// The one way to get a working buffer whose size is known only at run time:
// `count` elements from the process heap (no C++ runtime behind it), freed
// on the way out. Null when the heap has no room or the size overflows. The
// heap is asked for once and kept for the free.
template <typename T>
class ScratchBuffer {
 public:
  ScratchBuffer() = default;
  explicit ScratchBuffer(size_t count) {
    if (count > static_cast<size_t>(-1) / sizeof(T)) return;
    heap_ = GetProcessHeap();
    memory_ = static_cast<T*>(HeapAlloc(heap_, 0, count * sizeof(T)));
  }
  ScratchBuffer(const ScratchBuffer&) = delete;
  ScratchBuffer& operator=(const ScratchBuffer&) = delete;
  ScratchBuffer(ScratchBuffer&& other) noexcept
      : heap_(other.heap_), memory_(std::exchange(other.memory_, nullptr)) {}
  ScratchBuffer& operator=(ScratchBuffer&& other) noexcept {
    if (this != &other) {
      Free();
      heap_ = other.heap_;
      memory_ = std::exchange(other.memory_, nullptr);
    }
    return *this;
  }
  ~ScratchBuffer() { Free(); }

  T* get() const { return memory_; }
  T& operator[](size_t i) const { return memory_[i]; }
  explicit operator bool() const { return memory_ != nullptr; }

 private:
  void Free() {
    if (memory_ != nullptr) HeapFree(heap_, 0, std::exchange(memory_, nullptr));
  }
  HANDLE heap_ = nullptr;
  T* memory_ = nullptr;
};

// Owns both handles that CreateProcess returns.
struct UniqueProcessInformation {
  PROCESS_INFORMATION info{};
  UniqueProcessInformation() = default;
  UniqueProcessInformation(const UniqueProcessInformation&) = delete;
  UniqueProcessInformation& operator=(const UniqueProcessInformation&) = delete;
  ~UniqueProcessInformation() {
    if (info.hThread != nullptr) CloseHandle(info.hThread);
    if (info.hProcess != nullptr) CloseHandle(info.hProcess);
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

// A COM interface pointer, released on the way out. Release may run any code
// the object's server likes, so the last error is kept across it.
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
      const LastErrorKeeper keep;
      std::exchange(p_, nullptr)->Release();
    }
  }

 private:
  I* p_ = nullptr;
};

}  // namespace frame
