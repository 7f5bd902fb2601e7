// The engine's allocator and list.
//
// CCMSArena hands out memory from blocks (1024 bytes by default) with no
// individual frees; a whole page goes in one FreeAll. Every allocation is
// aligned for any object (pointers, 64-bit fields). Objects made with New get
// their destructors run by FreeAll, newest first.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

class CCMSArena {
 public:
  explicit CCMSArena(uint32_t blockSize = 1024);
  ~CCMSArena();
  CCMSArena(const CCMSArena&) = delete;
  CCMSArena& operator=(const CCMSArena&) = delete;

  // n bytes, rounded up to the alignment; null only when the system
  // allocator fails or n cannot be represented.
  void* Alloc(size_t n);
  // n bytes of text and a terminating NUL; null text gives null.
  char* Dup(const char* text, size_t n);
  char* Dup(const char* text);
  // An object built in the arena; its destructor runs in FreeAll.
  template <class T, class... A>
  T* New(A&&... args) {
    void* p = Alloc(sizeof(T));
    if (!p) return nullptr;
    T* obj = ::new (p) T(std::forward<A>(args)...);
    if constexpr (!std::is_trivially_destructible_v<T>) {
      try {
        m_dtors.push_back({obj, [](void* o) { static_cast<T*>(o)->~T(); }});
      } catch (...) {
        obj->~T();
        return nullptr;
      }
    }
    return obj;
  }
  void Free(void*, size_t) {}
  void FreeAll();

  uint32_t BlockSize() const { return m_blockSize; }
  size_t BlockCount() const;
  size_t BytesReserved() const { return m_reserved; }

  static constexpr size_t kAlign = alignof(std::max_align_t);

 private:
  struct Block {
    Block* next;
    size_t capacity;
    size_t used;
  };
  static constexpr size_t HeaderSize() { return (sizeof(Block) + kAlign - 1) & ~(kAlign - 1); }
  static unsigned char* Data(Block* b) { return reinterpret_cast<unsigned char*>(b) + HeaderSize(); }

  uint32_t m_blockSize;
  Block* m_head = nullptr;
  size_t m_reserved = 0;
  std::vector<std::pair<void*, void (*)(void*)>> m_dtors;
};

// The engine's list: values in order, appends in constant time, index access.
template <class T>
class CCMSList {
 public:
  bool Append(T value) {
    try {
      m_items.push_back(value);
      return true;
    } catch (...) {
      return false;
    }
  }
  // The value at index, or a null value past the end.
  T At(size_t index) const { return index < m_items.size() ? m_items[index] : T{}; }
  T RemoveAt(size_t index) {
    if (index >= m_items.size()) return T{};
    T v = m_items[index];
    m_items.erase(m_items.begin() + static_cast<std::ptrdiff_t>(index));
    return v;
  }
  size_t Count() const { return m_items.size(); }
  bool Empty() const { return m_items.empty(); }
  // Index of the first entry equal to value, or -1.
  long Find(const T& value) const {
    for (size_t i = 0; i < m_items.size(); ++i)
      if (m_items[i] == value) return static_cast<long>(i);
    return -1;
  }
  T First() const { return At(0); }
  T Last() const { return m_items.empty() ? T{} : m_items.back(); }
  void Clear() { m_items.clear(); }

  auto begin() const { return m_items.begin(); }
  auto end() const { return m_items.end(); }
  T operator[](size_t i) const { return m_items[i]; }

 private:
  std::vector<T> m_items;
};
