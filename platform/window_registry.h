// The window records of a backend that keeps its own (headless, wx), written once: each
// backend instantiates it with its own record type (internal to platform/).
//
// A destroyed window's record is kept (emptied) for the life of the process, so that its
// handle is never handed out again: a stale handle can only ever name a dead window, never
// another live one.
#pragma once

#include <algorithm>
#include <memory>
#include <unordered_set>
#include <utility>
#include <vector>

#include "platform/toolkit.h"

namespace platform {

template <class Window>
class WindowRegistry {
public:
  Window& Add() {
    m_windows.push_back(std::make_unique<Window>());
    Window& window = *m_windows.back();
    m_known.insert(&window);
    return window;
  }

  // The record a handle names, or null when it names no live window of ours.
  Window* Live(const Window* hWnd) const {
    if (hWnd == nullptr || m_known.count(hWnd) == 0) return nullptr;
    return hWnd->alive ? const_cast<Window*>(hWnd) : nullptr;
  }

  const std::vector<std::unique_ptr<Window>>& All() const { return m_windows; }

  // Takes a window out of the tree: first marked dead (so that nothing below reaches it
  // again), then `retireBelow` lets go of what it owns and holds, then it is unlinked from its
  // parent, its object lets go of it, `discard` drops its pending messages, and only the husk
  // of the record stays.
  template <class RetireBelow, class Discard>
  void Retire(Window& window, RetireBelow retireBelow, Discard discard) {
    window.alive = false;
    retireBelow(window);
    if (window.parent != nullptr) {
      Unlink(window.parent->owned, &window);
      Unlink(window.parent->children, &window);
    }
    if (window.object != nullptr) window.object->m_hWnd = nullptr;
    discard(&window);
    Window husk;
    husk.kind = window.kind;
    husk.control = window.control;
    husk.id = window.id;
    husk.alive = false;
    window = std::move(husk);
  }

private:
  static void Unlink(std::vector<Window*>& list, Window* hWnd) {
    list.erase(std::remove(list.begin(), list.end(), hWnd), list.end());
  }

  std::vector<std::unique_ptr<Window>> m_windows;
  std::unordered_set<const Window*> m_known;
};

}  // namespace platform
