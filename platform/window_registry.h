// The window records of a backend that keeps its own (headless, wx), written once: each
// backend instantiates it with its own record type (internal to platform/).
//
// A handle is not an address: it is a slot number and that slot's generation, packed into the
// handle's bits. Destroying a window frees its record and moves its slot on to the next
// generation, so the slot can serve a new window while every handle of the old one (of any
// age) goes on naming nothing: a process that makes and destroys windows for days keeps only
// the records of the windows that are alive. A handle is never null, since generations start
// at 1, and a slot whose generations are used up is never handed out again, so no handle
// ever comes back. Finding the record of a handle is one bounds check and one comparison.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <utility>
#include <vector>

#include "platform/toolkit.h"

namespace platform {

// GenerationBits: how many of a handle's bits count the generations of a slot (the rest number
// the slots): half of them, 32 on a 64-bit system; a test makes it small to see a slot's
// generations run out.
template <class Window, unsigned GenerationBits = sizeof(std::uintptr_t) * 4>
class WindowRegistry {
  using Bits = std::uintptr_t;
  static constexpr unsigned kIndexBits = sizeof(Bits) * 8 - GenerationBits;
  static_assert(GenerationBits >= 1 && kIndexBits >= 16, "a handle needs room for both parts");
  static constexpr Bits kLastGeneration = (Bits{1} << (GenerationBits - 1) << 1) - 1;  // all ones
  static constexpr Bits kIndexMask = (Bits{1} << kIndexBits) - 1;

public:
  struct Added {
    HWND handle;
    Window& window;
  };

  // A new record, and the handle that names it.
  Added Add() {
    std::size_t index;
    if (!m_free.empty()) {
      index = m_free.back();
      m_free.pop_back();
    } else {
      index = m_slots.size();
      if (index > kIndexMask) throw std::length_error("no handle left for another window");
      m_slots.emplace_back();
    }
    Slot& slot = m_slots[index];
    slot.window = std::make_unique<Window>();
    slot.made = ++m_made;
    ++m_held;
    return {HandleOf(index, slot.generation), *slot.window};
  }

  // The record a handle names, or null when it names no live window of ours (null, made up, or
  // of a window that has been destroyed, however long ago).
  Window* Live(HWND hWnd) const {
    Window* window = Held(hWnd);
    return window != nullptr && window->alive ? window : nullptr;
  }

  // The record a handle names while its window is being destroyed too: the windows below it
  // still unlink themselves from it then.
  Window* Held(HWND hWnd) const {
    const Bits bits = reinterpret_cast<Bits>(hWnd);
    const Bits index = bits & kIndexMask;
    if (index >= m_slots.size()) return nullptr;
    const Slot& slot = m_slots[index];
    return slot.window != nullptr && slot.generation == (bits >> kIndexBits) ? slot.window.get() : nullptr;
  }

  // Every live window's handle, oldest first.
  std::vector<HWND> LiveHandles() const {
    std::vector<std::pair<std::uint64_t, HWND>> live;
    for (std::size_t index = 0; index < m_slots.size(); ++index) {
      const Slot& slot = m_slots[index];
      if (slot.window != nullptr && slot.window->alive) live.emplace_back(slot.made, HandleOf(index, slot.generation));
    }
    std::sort(live.begin(), live.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<HWND> handles;
    handles.reserve(live.size());
    for (const auto& entry : live) handles.push_back(entry.second);
    return handles;
  }

  // How many records are held: the live windows and those being destroyed.
  std::size_t Count() const { return m_held; }

  // Takes a window out of the tree: first marked dead (so that nothing below reaches it
  // again), then `retireBelow` lets go of what it owns and holds, then it is unlinked from its
  // parent, its object lets go of it, `discard` drops its pending messages, and its record is
  // freed.
  template <class RetireBelow, class Discard>
  void Retire(HWND hWnd, RetireBelow retireBelow, Discard discard) {
    Window* window = Live(hWnd);
    if (window == nullptr) return;
    window->alive = false;
    retireBelow(*window);
    if (Window* parent = Held(window->parent)) {
      Unlink(parent->owned, hWnd);
      Unlink(parent->children, hWnd);
    }
    if (window->object != nullptr) window->object->m_hWnd = nullptr;
    discard(hWnd);
    Free(reinterpret_cast<Bits>(hWnd) & kIndexMask);
  }

private:
  struct Slot {
    std::unique_ptr<Window> window;  // null while the slot is free
    Bits generation = 1;
    std::uint64_t made = 0;          // when its window was made, in windows made before it
  };

  static HWND HandleOf(std::size_t index, Bits generation) {
    return reinterpret_cast<HWND>(generation << kIndexBits | static_cast<Bits>(index));
  }

  static void Unlink(std::vector<HWND>& list, HWND hWnd) {
    list.erase(std::remove(list.begin(), list.end(), hWnd), list.end());
  }

  void Free(std::size_t index) {
    Slot& slot = m_slots[index];
    slot.window.reset();
    --m_held;
    // A slot whose last generation is spent stays empty for good (a few bytes), so that no
    // handle ever names a second window.
    if (slot.generation == kLastGeneration) return;
    ++slot.generation;
    m_free.push_back(index);
  }

  std::vector<Slot> m_slots;
  std::vector<std::size_t> m_free;  // slots ready for a new window, the most recently freed last
  std::uint64_t m_made = 0;
  std::size_t m_held = 0;
};

}  // namespace platform
