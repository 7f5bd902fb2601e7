#include "app/cms/engine/CMSArena.h"

#include <cstdlib>
#include <cstring>
#include <limits>

CCMSArena::CCMSArena(uint32_t blockSize) : m_blockSize(blockSize ? blockSize : 1024) {}

CCMSArena::~CCMSArena() { FreeAll(); }

void* CCMSArena::Alloc(size_t n) {
  if (n == 0) n = 1;
  if (n > std::numeric_limits<size_t>::max() / 2) return nullptr;
  n = (n + kAlign - 1) & ~(kAlign - 1);
  // Small requests come from the newest block; a page makes thousands of
  // them, so older blocks are not searched.
  if (m_head && m_head->capacity - m_head->used >= n) {
    void* p = Data(m_head) + m_head->used;
    m_head->used += n;
    return p;
  }
  size_t capacity = ((n + m_blockSize - 1) / m_blockSize) * m_blockSize;
  Block* b = static_cast<Block*>(std::malloc(HeaderSize() + capacity));
  if (!b) return nullptr;
  b->capacity = capacity;
  b->used = n;
  m_reserved += capacity;
  if (m_head && capacity > m_blockSize && m_head->capacity - m_head->used >= 64) {
    // A large allocation gets its own block behind the current one, which keeps
    // serving the small requests.
    b->next = m_head->next;
    m_head->next = b;
  } else {
    b->next = m_head;
    m_head = b;
  }
  return Data(b);
}

char* CCMSArena::Dup(const char* text, size_t n) {
  if (!text) return nullptr;
  if (n == std::numeric_limits<size_t>::max()) return nullptr;
  char* p = static_cast<char*>(Alloc(n + 1));
  if (!p) return nullptr;
  if (n) std::memcpy(p, text, n);
  p[n] = 0;
  return p;
}

char* CCMSArena::Dup(const char* text) { return text ? Dup(text, std::strlen(text)) : nullptr; }

void CCMSArena::FreeAll() {
  for (auto it = m_dtors.rbegin(); it != m_dtors.rend(); ++it) it->second(it->first);
  m_dtors.clear();
  while (m_head) {
    Block* next = m_head->next;
    std::free(m_head);
    m_head = next;
  }
  m_reserved = 0;
}

size_t CCMSArena::BlockCount() const {
  size_t n = 0;
  for (Block* b = m_head; b; b = b->next) ++n;
  return n;
}
