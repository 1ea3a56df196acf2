/*
 * Each owner releases its resource in its destructor and can be emptied early. TUniqueHandle is
 * one template whose traits struct names the empty value, the validity test and the release call,
 * and the aliases bind it to kernel objects, find handles, registry keys, modules, icons, GDI
 * objects, service handles, windows and LocalAlloc memory. TCoTaskMem, TWindowDC, TComPtr and
 * TComInit are separate classes for CoTaskMemAlloc memory, GetDC contexts, COM references and
 * per-thread COM start-up.
 */
#pragma once
// Small owners for system resources: each type says what it releases and how.

#include <windows.h>
#include <objbase.h>
#include <utility>

// A handle owned by exactly one object, closed through Traits::Close.
template <typename Traits>
class TUniqueHandle {
public:
  using Handle = typename Traits::Handle;

  TUniqueHandle() noexcept = default;
  explicit TUniqueHandle(Handle h) noexcept : FHandle(h) {}
  TUniqueHandle(const TUniqueHandle&) = delete;
  TUniqueHandle& operator=(const TUniqueHandle&) = delete;
  TUniqueHandle(TUniqueHandle&& other) noexcept : FHandle(other.Take()) {}
  TUniqueHandle& operator=(TUniqueHandle&& other) noexcept {
    // Set closes the handle held here before taking the other's.
    if (this != &other) Set(other.Take());
    return *this;
  }
  ~TUniqueHandle() { Close(); }

  // Replaces the owned handle; the caller's last-error value survives the close.
  void Set(Handle h) noexcept {
    // Setting the handle already held must not close it, or the object would keep a closed handle.
    if (h == FHandle) return;
    // Closing can change the last error, so the value from the call that made h survives; wWinMain
    // reads GetLastError right after Set to see whether the mutex already existed.
    DWORD err = GetLastError();
    Close();
    FHandle = h;
    SetLastError(err);
  }
  // Hands the handle over without closing it and leaves the empty value behind.
  [[nodiscard]] Handle Take() noexcept { return std::exchange(FHandle, Traits::Invalid()); }
  // For an out-parameter that receives a new handle: what was held is closed first.
  [[nodiscard]] Handle* Put() noexcept {
    Close();
    return &FHandle;
  }
  void Close() noexcept {
    if (Traits::IsValid(FHandle)) Traits::Close(FHandle);
    FHandle = Traits::Invalid();
  }
  Handle Get() const noexcept { return FHandle; }
  bool IsValid() const noexcept { return Traits::IsValid(FHandle); }
  explicit operator bool() const noexcept { return IsValid(); }

private:
  Handle FHandle = Traits::Invalid();
};

struct TKernelHandleTraits {
  using Handle = HANDLE;
  static Handle Invalid() noexcept { return nullptr; }
  // Both null and INVALID_HANDLE_VALUE count as empty, as kernel calls report failure with one or
  // the other: CreateFileW with the latter, CreateMutexW with null.
  static bool IsValid(Handle h) noexcept { return h != nullptr && h != INVALID_HANDLE_VALUE; }
  static void Close(Handle h) noexcept { ::CloseHandle(h); }
};
struct TFindHandleTraits {
  using Handle = HANDLE;
  // Empty is INVALID_HANDLE_VALUE, the value FindFirstFileW fails with.
  static Handle Invalid() noexcept { return INVALID_HANDLE_VALUE; }
  static bool IsValid(Handle h) noexcept { return h != nullptr && h != INVALID_HANDLE_VALUE; }
  static void Close(Handle h) noexcept { ::FindClose(h); }
};
struct TRegKeyTraits {
  using Handle = HKEY;
  static Handle Invalid() noexcept { return nullptr; }
  static bool IsValid(Handle h) noexcept { return h != nullptr; }
  static void Close(Handle h) noexcept { ::RegCloseKey(h); }
};
struct TModuleTraits {
  using Handle = HMODULE;
  static Handle Invalid() noexcept { return nullptr; }
  static bool IsValid(Handle h) noexcept { return h != nullptr; }
  static void Close(Handle h) noexcept { ::FreeLibrary(h); }
};
struct TIconTraits {
  using Handle = HICON;
  static Handle Invalid() noexcept { return nullptr; }
  static bool IsValid(Handle h) noexcept { return h != nullptr; }
  static void Close(Handle h) noexcept { ::DestroyIcon(h); }
};
struct TGdiObjectTraits {
  using Handle = HGDIOBJ;
  static Handle Invalid() noexcept { return nullptr; }
  static bool IsValid(Handle h) noexcept { return h != nullptr; }
  static void Close(Handle h) noexcept { ::DeleteObject(h); }
};
struct TServiceHandleTraits {
  using Handle = SC_HANDLE;
  static Handle Invalid() noexcept { return nullptr; }
  static bool IsValid(Handle h) noexcept { return h != nullptr; }
  static void Close(Handle h) noexcept { ::CloseServiceHandle(h); }
};
struct TWindowTraits {
  using Handle = HWND;
  static Handle Invalid() noexcept { return nullptr; }
  static bool IsValid(Handle h) noexcept { return h != nullptr; }
  static void Close(Handle h) noexcept { ::DestroyWindow(h); }
};

struct TLocalMemTraits {
  using Handle = HLOCAL;
  static Handle Invalid() noexcept { return nullptr; }
  static bool IsValid(Handle h) noexcept { return h != nullptr; }
  static void Close(Handle h) noexcept { ::LocalFree(h); }
};

using TUniqueKernelHandle = TUniqueHandle<TKernelHandleTraits>;
using TUniqueFindHandle = TUniqueHandle<TFindHandleTraits>;
using TUniqueHKey = TUniqueHandle<TRegKeyTraits>;
using TUniqueModule = TUniqueHandle<TModuleTraits>;
using TUniqueIcon = TUniqueHandle<TIconTraits>;
using TUniqueGdiObject = TUniqueHandle<TGdiObjectTraits>;
using TUniqueServiceHandle = TUniqueHandle<TServiceHandleTraits>;
using TUniqueHwnd = TUniqueHandle<TWindowTraits>;
// Memory the system allocated with LocalAlloc for us (FormatMessage, CommandLineToArgvW).
using TUniqueLocalMem = TUniqueHandle<TLocalMemTraits>;

// Memory the system allocated with CoTaskMemAlloc for us (shell names, ID lists).
template <typename T>
class TCoTaskMem {
public:
  TCoTaskMem() noexcept = default;
  TCoTaskMem(const TCoTaskMem&) = delete;
  TCoTaskMem& operator=(const TCoTaskMem&) = delete;
  ~TCoTaskMem() { Reset(); }
  void Reset() noexcept {
    // Reset leaves the pointer null, so a second Reset or the destructor frees nothing twice.
    if (FPtr) ::CoTaskMemFree(FPtr);
    FPtr = nullptr;
  }
  // For an out-parameter: what was held is freed first.
  [[nodiscard]] T** Put() noexcept {
    Reset();
    return &FPtr;
  }
  T* Get() const noexcept { return FPtr; }
  explicit operator bool() const noexcept { return FPtr != nullptr; }

private:
  T* FPtr = nullptr;
};

// A window's device context from GetDC, given back with ReleaseDC.
class TWindowDC {
public:
  // The window is kept because ReleaseDC needs the window the DC came from; a null window gives
  // the screen's DC.
  explicit TWindowDC(HWND window) noexcept : FWindow(window), FDC(::GetDC(window)) {}
  TWindowDC(const TWindowDC&) = delete;
  TWindowDC& operator=(const TWindowDC&) = delete;
  ~TWindowDC() {
    if (FDC) ::ReleaseDC(FWindow, FDC);
  }
  HDC Get() const noexcept { return FDC; }
  explicit operator bool() const noexcept { return FDC != nullptr; }

private:
  HWND FWindow;
  HDC FDC;
};

// A COM interface pointer holding one reference.
template <typename T>
class TComPtr {
public:
  TComPtr() noexcept = default;
  // A copy adds its own reference; a move takes the pointer and leaves the source empty.
  TComPtr(const TComPtr& o) noexcept : FPtr(o.FPtr) { if (FPtr) FPtr->AddRef(); }
  TComPtr(TComPtr&& o) noexcept : FPtr(std::exchange(o.FPtr, nullptr)) {}
  // Taking the argument by value serves copy, move and self-assignment alike; the old pointer ends
  // up in o and is released when o is destroyed.
  TComPtr& operator=(TComPtr o) noexcept { std::swap(FPtr, o.FPtr); return *this; }
  ~TComPtr() { Reset(); }

  void Reset() noexcept { if (FPtr) { FPtr->Release(); FPtr = nullptr; } }
  T* Get() const noexcept { return FPtr; }
  T* operator->() const noexcept { return FPtr; }
  explicit operator bool() const noexcept { return FPtr != nullptr; }
  // For out-parameters of creation functions: releases what was held.
  T** Put() noexcept { Reset(); return &FPtr; }
  // For calls that return the interface through void**, such as QueryInterface.
  void** PutVoid() noexcept { return reinterpret_cast<void**>(Put()); }

  template <typename U>
  HRESULT As(TComPtr<U>& out) const noexcept {
    if (!FPtr) return E_POINTER;
    // Put releases out's old reference before QueryInterface fills it; E_POINTER when nothing is
    // held here.
    return FPtr->QueryInterface(__uuidof(U), out.PutVoid());
  }

private:
  T* FPtr = nullptr;
};

// Initialises COM for the calling thread for the life of the object.
class TComInit {
public:
  explicit TComInit(DWORD model = COINIT_APARTMENTTHREADED) noexcept
      : FOk(SUCCEEDED(::CoInitializeEx(nullptr, model))) {}
  ~TComInit() { if (FOk) ::CoUninitialize(); }
  TComInit(const TComInit&) = delete;
  TComInit& operator=(const TComInit&) = delete;
  bool Ok() const noexcept { return FOk; }

private:
  bool FOk;
};
