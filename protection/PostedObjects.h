#pragma once
// Objects handed to a window's thread as a posted message's wParam. Only
// objects posted through this list are taken back: the windows that receive
// them can be reached by any process, so a wParam alone is never trusted.

#include <windows.h>

#include <memory>
#include <mutex>
#include <set>
#include <vector>

template <typename T>
class TPostedObjects {
public:
  TPostedObjects() = default;
  TPostedObjects(const TPostedObjects&) = delete;
  TPostedObjects& operator=(const TPostedObjects&) = delete;
  ~TPostedObjects() { Clear(); }

  // Posts the object (from any thread); false, and the object freed, when the post failed.
  bool Post(HWND wnd, UINT msg, std::unique_ptr<T> object) {
    T* raw = object.get();
    {
      std::lock_guard lock(FLock);
      FObjects.insert(object.release());
    }
    if (PostMessageW(wnd, msg, reinterpret_cast<WPARAM>(raw), 0)) return true;
    Take(reinterpret_cast<WPARAM>(raw));
    return false;
  }
  // The object a message carried; none when it was not posted through this list.
  std::unique_ptr<T> Take(WPARAM wParam) {
    std::lock_guard lock(FLock);
    auto it = FObjects.find(reinterpret_cast<T*>(wParam));
    if (it == FObjects.end()) return nullptr;
    std::unique_ptr<T> object(*it);
    FObjects.erase(it);
    return object;
  }
  // Takes every object posted and not yet taken (in no particular order).
  std::vector<std::unique_ptr<T>> TakeAll() {
    std::lock_guard lock(FLock);
    std::vector<std::unique_ptr<T>> all;
    for (T* object : FObjects) all.emplace_back(object);
    FObjects.clear();
    return all;
  }
  // Frees what was posted and never taken.
  void Clear() {
    std::lock_guard lock(FLock);
    for (T* object : FObjects) delete object;
    FObjects.clear();
  }

private:
  std::mutex FLock;
  std::set<T*> FObjects;
};
