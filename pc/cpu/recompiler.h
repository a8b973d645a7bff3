// The recompiler: hot stretches of guest code translated into host code
// (x86-64 hosts only; elsewhere, or switched off, the interpreter does
// everything).
//
// A region starts where the interpreter found a hot branch target and runs
// on through the instructions the translator knows, up to the first it does
// not; jumps between the region's own instructions stay inside it, so a
// small loop runs without leaving host code. Each straight stretch
// (segment) first takes its instruction count from the budget the run loop
// allows; a segment that would not fit leaves before its first instruction,
// and the interpreter counts out the rest one by one. Loops back inside a
// region look at the attention word before each round. So the count, the
// budget, interrupts and the trap flag stay exactly the interpreter's.
//
// Guest registers live in host registers while a region runs, and the
// arithmetic flags in one more, kept in the 8086's own bit layout (the
// host's is the same); every operation is the host's own, whose flags are
// the 8086's except where the 8086 leaves one undefined and the interpreter
// fixes it, which the translation fixes the same way.
//
// Code can change under a translation (programs write code; the run-time's
// emulator rewrites its interrupt sites into coprocessor instructions): a
// region keeps a copy of the bytes it was made from and is used only while
// memory still holds them. It compares them the first time it is entered
// after each way from the run loop into host code; within one, nothing
// can change them unseen, since every store of translated code into bytes
// any region was made from leaves for the interpreter before it (a map of
// those bytes tells), and the interpreter runs only outside.
#pragma once
#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

#include "pc/cpu/recompiler_stats.h"

// Built on x86-64 hosts unless KVN_NO_RECOMPILER says otherwise.
#if defined(__x86_64__) && !defined(KVN_NO_RECOMPILER)
#define KVN_RECOMPILER 1
#else
#define KVN_RECOMPILER 0
#endif

namespace kvn {

class Cpu;

struct RecompilerOptions {
  bool enabled = true;
  // Times the interpreter must reach a branch target before it is
  // translated: code that runs once is not worth it.
  unsigned hot = 16;
  unsigned max_instructions = 64;  // per region
  // A region of one instruction costs more to enter than it saves; tests
  // allow it, to translate single instructions.
  unsigned min_instructions = 2;
};

class Recompiler {
 public:
  explicit Recompiler(Cpu& cpu, const RecompilerOptions& options);
  ~Recompiler();
  Recompiler(const Recompiler&) = delete;
  Recompiler& operator=(const Recompiler&) = delete;

  // Whether this build has a recompiler at all.
  static bool available();

  // The interpreter asks at taken branches: true when CS:IP has a region
  // or has become hot enough to get one.
  bool wants(uint16_t cs, uint16_t ip) {
    const uint32_t key = (uint32_t(cs) << 16) | ip;
    Entry& e = table_[slot(key)];
    if (e.key != key) e = Entry{key, 0, kNone, nullptr};
    if (e.block >= 0) return true;
    if (e.block == kFailed) return false;
    return ++e.count >= options_.hot;
  }

  // Runs regions from CS:IP, one after another, while there are any and
  // the budget allows, with the interpreter doing single instructions a
  // region stops at. The processor's members must be up to date.
  void run();

  // Drops every translation (for tests; a full code buffer does it too).
  void flush();

  struct Buffer;  // the executable memory (recompiler_state.h)

  // For tests: regions translated, and instructions run in host code.
  uint64_t translations() const { return translations_; }
  uint64_t translated_instructions() const { return translated_instructions_; }

#ifdef KVN_JIT_STATS
  // The interpreter's own instructions, counted in a statistics build.
  void note_interpreted(const uint8_t* seg, uint16_t ip) { ++stats_.interpreted[jit::stat_key(seg, ip)]; }
  jit::Stats stats_;
#endif

 private:
  static constexpr int32_t kNone = -1, kFailed = -2;
  static constexpr unsigned kSlots = 4096;
  static constexpr size_t kMaxBlocks = size_t(1) << 16;
  static constexpr size_t kCodeMapSize = (size_t(1) << 20) + 16;
  static constexpr size_t kCodeLines = (size_t(1) << 12) + 1;
  // The table translated code looks up too (on a return or jump whose
  // target is not the one it remembers): key and code at fixed places.
  struct Entry {
    uint32_t key = ~0u;
    uint32_t count = 0;
    int32_t block = kNone;
    const uint8_t* code = nullptr;  // the block's, while it has one
  };
  struct Block {
    uint32_t linear;             // of its first byte
    std::vector<uint8_t> bytes;  // the guest code it was made from
    const uint8_t* code;         // host entry
  };
  // Whether a store of `bytes` from segment offset `first` up, wrapping as
  // the processor does, reaches bytes translated code was made from.
  bool writes_code(uint32_t base, uint16_t first, uint32_t bytes) const;
  // The segment's bits folded into the offset's first: CS:IP pairs that
  // differ by a multiple of a large power of two in both (the run-time's
  // code and the program's) otherwise share a slot and evict each other
  // for good. Translated code computes the same (translate_x64.cpp).
  static unsigned slot(uint32_t key) { return ((key ^ (key >> 15)) * 0x9E3779B1u) >> 20; }
  int32_t translate(uint16_t cs, uint16_t ip);
  // A string instruction of translated code, done by the interpreter's
  // routine on the region's state (see translate_x64.cpp).
  static uint32_t string_instruction(Recompiler* self, void* state, uint32_t insn, uint32_t where);

  Cpu& cpu_;
  RecompilerOptions options_;
  Entry table_[kSlots];
  std::vector<Block> blocks_;
  std::unique_ptr<Buffer> buffer_;
  // Made with the buffer: the code map (State::code_map) and, for each
  // block, the last way in at which its code bytes matched.
  std::unique_ptr<uint8_t[]> code_map_, code_lines_;
  std::unique_ptr<uint64_t[]> verified_;
  uint64_t epoch_ = 0;
  uint64_t translations_ = 0, translated_instructions_ = 0;
  uint64_t generation_ = 0;  // counts flushes
  // With KVN_PERF_MAP set, each region's host code is named in
  // /tmp/perf-PID.map, where perf finds what it ran.
  struct CloseFile {
    void operator()(std::FILE* f) const { std::fclose(f); }
  };
  std::unique_ptr<std::FILE, CloseFile> perf_map_;
};

}  // namespace kvn
