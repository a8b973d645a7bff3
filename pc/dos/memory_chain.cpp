/*
 * Keeps the block chain as headers in the virtual PC's own memory, so each walk rereads what a
 * program may have changed. A walk starts at first_, steps from a header to seg + 1 + size and
 * stops at 'Z'. Allocation, the size query and the calls that take a segment run check() before
 * they walk, directly or through find(), which is why later reads in the same call can ignore the
 * result of read(). Until init() has set first_, check() reports a destroyed chain.
 */
#include "pc/dos/memory_chain.h"

namespace kvn {

void MemoryChain::init(uint16_t first, uint16_t end) {
  first_ = first;
  end_ = end;
  // The size leaves out the header's own paragraph: first 1000h and end A000h give 8FFFh, so first
  // + 1 + size lands exactly on end, as read() demands of a 'Z' block.
  write(Header{first, 'Z', 0, uint16_t(end - first - 1)});
  for (int i = 5; i < 16; ++i) mem_.write8(first, uint16_t(i), 0);
}

bool MemoryChain::read(uint16_t seg, Header& h) const {
  h.seg = seg;
  h.type = mem_.read8(seg, 0);
  h.owner = mem_.read16(seg, 1);
  h.size = mem_.read16(seg, 3);
  if (h.type != 'M' && h.type != 'Z') return false;
  // Summed in 32 bits so that a damaged size cannot wrap: 9000h + 1 + 8000h is 11001h and is
  // refused, not followed to 1001h.
  uint32_t next = uint32_t(seg) + 1 + h.size;
  if (h.type == 'Z') return next == end_;
  return next < end_;
}

void MemoryChain::write(const Header& h) {
  mem_.write8(h.seg, 0, h.type);
  mem_.write16(h.seg, 1, h.owner);
  mem_.write16(h.seg, 3, h.size);
}

// The walk must end, since each accepted 'M' header leads to a higher segment still below end_.
DosError MemoryChain::check() const {
  if (!first_) return DosError::kMemoryBlocksDestroyed;
  Header h;
  for (uint16_t seg = first_;; seg = uint16_t(seg + 1 + h.size)) {
    if (!read(seg, h)) return DosError::kMemoryBlocksDestroyed;
    if (h.type == 'Z') return DosError::kNone;
  }
}

// Joins a free block with the free blocks that follow it.
void MemoryChain::merge_free_from(uint16_t seg) {
  Header h, n;
  if (!read(seg, h) || h.owner != 0) return;
  while (h.type == 'M' && read(uint16_t(seg + 1 + h.size), n) && n.owner == 0) {
    h.type = n.type;
    // The swallowed header becomes usable space too: 10h and 20h paragraphs join to 31h. Taking
    // over n.type keeps the 'Z' mark when the last block is absorbed.
    h.size = uint16_t(h.size + 1 + n.size);
  }
  write(h);
}

DosError MemoryChain::largest(uint16_t& paragraphs) const {
  paragraphs = 0;
  if (DosError e = check(); e != DosError::kNone) return e;
  Header h;
  for (uint16_t seg = first_;; seg = uint16_t(seg + 1 + h.size)) {
    read(seg, h);
    if (h.owner == 0) {
      // Free neighbours count as one: alloc merges them first.
      uint32_t size = h.size;
      // Adds up the run in a copy, because this const query must not rewrite headers.
      Header n = h;
      while (n.type == 'M') {
        read(uint16_t(n.seg + 1 + n.size), n);
        if (n.owner != 0) break;
        size += 1 + n.size;
      }
      if (size > paragraphs) paragraphs = uint16_t(size > 0xFFFF ? 0xFFFF : size);
    }
    if (h.type == 'Z') return DosError::kNone;
  }
}

DosError MemoryChain::alloc(uint16_t paragraphs, uint16_t owner, uint16_t& segment,
                            uint16_t& largest_out) {
  largest_out = 0;
  if (DosError e = check(); e != DosError::kNone) return e;
  Header h;
  for (uint16_t seg = first_;; seg = uint16_t(seg + 1 + h.size)) {
    // First fit, with each free run joined before it is measured. The joins stay even if the
    // allocation fails.
    merge_free_from(seg);
    read(seg, h);
    if (h.owner == 0 && h.size >= paragraphs) {
      if (h.size > paragraphs) {
        // Split: the rest becomes a free block of its own.
        Header rest{uint16_t(seg + 1 + paragraphs), h.type, 0, uint16_t(h.size - paragraphs - 1)};
        write(rest);
        h.type = 'M';
        h.size = paragraphs;
      }
      h.owner = owner;
      write(h);
      segment = uint16_t(seg + 1);
      return DosError::kNone;
    }
    if (h.type == 'Z') break;
  }
  largest(largest_out);
  return DosError::kInsufficientMemory;
}

DosError MemoryChain::find(uint16_t segment, Header& out) const {
  if (DosError e = check(); e != DosError::kNone) return e;
  Header h;
  for (uint16_t seg = first_;; seg = uint16_t(seg + 1 + h.size)) {
    read(seg, h);
    // Only the exact data segment of an allocated block matches; a free block is reported as
    // invalid.
    if (uint16_t(seg + 1) == segment && h.owner != 0) {
      out = h;
      return DosError::kNone;
    }
    if (h.type == 'Z') return DosError::kInvalidBlock;
  }
}

DosError MemoryChain::resize(uint16_t segment, uint16_t paragraphs, uint16_t& largest_out) {
  largest_out = 0;
  Header h;
  if (DosError e = find(segment, h); e != DosError::kNone) return e;
  // Take in the free blocks behind it first, then give back what is not asked.
  Header n;
  // Only the local copy grows here. The header in memory keeps the old size, which the failure
  // path reads back.
  while (h.type == 'M' && read(uint16_t(h.seg + 1 + h.size), n) && n.owner == 0) {
    h.type = n.type;
    h.size = uint16_t(h.size + 1 + n.size);
  }
  if (h.size < paragraphs) {
    largest_out = h.size;
    // The block keeps its old size: the merged neighbours stay free.
    uint16_t old = mem_.read16(h.seg, 3);
    if (old < h.size) {
      Header rest{uint16_t(h.seg + 1 + old), h.type, 0, uint16_t(h.size - old - 1)};
      write(rest);
      h.type = 'M';
      h.size = old;
    }
    write(h);
    return DosError::kInsufficientMemory;
  }
  if (h.size > paragraphs) {
    Header rest{uint16_t(h.seg + 1 + paragraphs), h.type, 0, uint16_t(h.size - paragraphs - 1)};
    write(rest);
    h.type = 'M';
    h.size = paragraphs;
  }
  write(h);
  return DosError::kNone;
}

// Neighbours are not joined here; a later alloc() or resize() does that when it meets them.
DosError MemoryChain::free(uint16_t segment) {
  Header h;
  if (DosError e = find(segment, h); e != DosError::kNone) return e;
  h.owner = 0;
  write(h);
  return DosError::kNone;
}

void MemoryChain::free_owned(uint16_t owner) {
  if (check() != DosError::kNone) return;
  Header h;
  for (uint16_t seg = first_;; seg = uint16_t(seg + 1 + h.size)) {
    read(seg, h);
    if (h.owner == owner) {
      h.owner = 0;
      write(h);
    }
    if (h.type == 'Z') return;
  }
}

uint16_t MemoryChain::size_of(uint16_t segment) const {
  Header h;
  return find(segment, h) == DosError::kNone ? h.size : 0;
}

void MemoryChain::set_owner(uint16_t segment, uint16_t owner) {
  Header h;
  if (find(segment, h) != DosError::kNone) return;
  h.owner = owner;
  write(h);
}

void MemoryChain::set_name(uint16_t segment, const char* name8) {
  Header h;
  if (find(segment, h) != DosError::kNone) return;
  int i = 0;
  // A full eight-character name gets no terminator; shorter ones are padded with zeros.
  for (; i < 8 && name8[i]; ++i) mem_.write8(h.seg, uint16_t(8 + i), uint8_t(name8[i]));
  for (; i < 8; ++i) mem_.write8(h.seg, uint16_t(8 + i), 0);
}

}  // namespace kvn
