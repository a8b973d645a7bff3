// The recompiler's cache of regions and its way in and out of host code.
// The translation itself is in translate_x64.cpp.
#include "pc/cpu/recompiler.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <unistd.h>

#include "pc/cpu/cpu.h"
#include "pc/cpu/recompiler_state.h"

namespace kvn {

Recompiler::Recompiler(Cpu& cpu, const RecompilerOptions& options) : cpu_(cpu), options_(options) {
  if (available() && std::getenv("KVN_PERF_MAP")) {
    char name[64];
    std::snprintf(name, sizeof name, "/tmp/perf-%ld.map", long(getpid()));
    perf_map_.reset(std::fopen(name, "a"));
    if (perf_map_) std::setvbuf(perf_map_.get(), nullptr, _IOLBF, 0);
  }
}

Recompiler::~Recompiler() {
#ifdef KVN_JIT_STATS
  if (stats_.entries) stats_.report(cpu_.executed_, translated_instructions_);
#endif
}

// The statistics build counts; the normal build compiles these away.
#ifdef KVN_JIT_STATS
#define KVN_STAT(expr) ((void)(stats_.expr))
#else
#define KVN_STAT(expr) ((void)0)
#endif

void Recompiler::flush() {
  ++generation_;
  for (Entry& e : table_) e = Entry{};
  blocks_.clear();
  if (buffer_) jit::reset_buffer(*buffer_);
  if (code_map_) {
    std::memset(code_map_.get(), 0, kCodeMapSize);
    std::memset(code_lines_.get(), 0, kCodeLines);
  }
}

void Recompiler::run() {
  Cpu& c = cpu_;
  // The exit jump the last region left by, for a fixed CS:IP: once the
  // region there is known, the jump goes to it directly from then on.
  uint8_t* chain = nullptr;
  uint8_t* near_return = nullptr;
  uint8_t* far_return = nullptr;
  for (;;) {
    const uint16_t cs = c.sr_[CS], ip = c.ip_;
    if (Cpu::wraps(cs)) return KVN_STAT(leaves[jit::Stats::kWraps]++);
    const uint64_t limit = c.limit_.load(std::memory_order_relaxed);
    if (limit <= c.executed_) return KVN_STAT(leaves[jit::Stats::kBudget]++);
    if (!wants(cs, ip)) {
      KVN_STAT(leaves[jit::Stats::kNotWanted]++);
      KVN_STAT(not_wanted[jit::stat_key(c.ram_ + (uint32_t(cs) << 4), ip)]++);
      return;
    }
    const uint32_t key = (uint32_t(cs) << 16) | ip;
    int32_t index = table_[slot(key)].block;
    if (index < 0) {
      if (!buffer_) {
        buffer_ = jit::make_buffer();
        code_map_ = std::make_unique<uint8_t[]>(kCodeMapSize);
        code_lines_ = std::make_unique<uint8_t[]>(kCodeLines);
        verified_ = std::make_unique<uint64_t[]>(kMaxBlocks);
      }
      const uint64_t generation = generation_;
      index = buffer_ ? translate(cs, ip) : kFailed;
      table_[slot(key)] = Entry{key, 0, index, index >= 0 ? blocks_[size_t(index)].code : nullptr};
      if (index < 0) return KVN_STAT(leaves[jit::Stats::kFailed]++);
      if (generation != generation_) chain = near_return = far_return = nullptr;  // the buffer was emptied
    }
    const Block& bl = blocks_[size_t(index)];
    if (chain) jit::point_jump(chain, bl.code);
    if (near_return) jit::set_near_return(near_return, ip, bl.code);
    if (far_return) jit::set_far_return(far_return, cs, ip, bl.code);

    jit::State st{};
    std::memcpy(st.regs, c.r_.w, sizeof st.regs);
    st.flags = c.flags_;
    st.rem = limit - c.executed_;
    st.attention = reinterpret_cast<const uint32_t*>(&c.attention_);
    st.ram = c.ram_;
    for (int s = 0; s < 4; ++s) {
      st.seg[s] = uint32_t(c.sr_[s]) << 4;
      st.sreg[s] = c.sr_[s];
    }
    st.df = c.flags_ & flags::DF;
    st.table = table_;
    st.epoch = ++epoch_;
    st.code_map = code_map_.get();
    st.code_lines = code_lines_.get();
    st.ea_seg = 0xFF;
    st.far_cs = cs;
    const uint64_t rem = st.rem;
    KVN_STAT(entries++);
    jit::enter(*buffer_, st, bl.code);
    std::memcpy(c.r_.w, st.regs, sizeof st.regs);
    c.flags_ = uint16_t((c.flags_ & ~(jit::kArith | flags::DF)) | (st.flags & jit::kArith) | (st.df & flags::DF));
    c.ip_ = uint16_t(st.exit);
    c.sr_[ES] = st.sreg[ES];
    c.sr_[DS] = st.sreg[DS];
    if (st.ea_seg != 0xFF) {
      c.ea_off_ = st.ea_off;
      c.ea_seg_ = st.ea_seg == 4 ? st.ea_cs : c.sr_[st.ea_seg & 3];
    }
    c.executed_ += rem - st.rem;
    translated_instructions_ += rem - st.rem;
    // Jumps between regions may have changed CS on the way.
    c.sr_[CS] = st.far_cs;
    chain = st.chain;
    near_return = st.near_return;
    far_return = st.far_return;
    switch (st.exit >> 16) {
      case jit::kUntranslated:
        // The interpreter does this one instruction, and translated code
        // goes on after it, as long as the budget and attention allow.
        KVN_STAT(exits[jit::stat_key(c.ram_ + (uint32_t(c.sr_[CS]) << 4), c.ip_)]++);
        if (c.limit_.load(std::memory_order_relaxed) <= c.executed_)
          return KVN_STAT(leaves[jit::Stats::kUntranslatedBudget]++);
        c.interpret_one();
        chain = near_return = far_return = nullptr;
        continue;
      case jit::kStale: {
        KVN_STAT(stale++);
        // Code changed under a region (this one, or one a jump led to):
        // made again from what memory holds now, unless the table's is.
        Entry& e = table_[slot((uint32_t(c.sr_[CS]) << 16) | c.ip_)];
        if (e.block >= 0) {
          const Block& b = blocks_[size_t(e.block)];
          if (std::memcmp(c.ram_ + b.linear, b.bytes.data(), b.bytes.size()) != 0) {
            e.block = kNone;
            e.code = nullptr;
          }
        }
        chain = near_return = far_return = nullptr;
        continue;
      }
      default:
        KVN_STAT(left++);
        if ((st.exit >> 16) == jit::kFar) KVN_STAT(far++);
        if (st.rem == rem) return KVN_STAT(leaves[jit::Stats::kFirstSegment]++);  // the budget did not reach the first segment
        break;
    }
  }
}

bool Recompiler::writes_code(uint32_t base, uint16_t first, uint32_t bytes) const {
  const auto any = [&](uint32_t a, uint32_t n) { return n && std::memchr(code_map_.get() + a, 1, n); };
  uint32_t off = first;
  for (uint32_t left = std::min<uint32_t>(bytes, 0x10000); left;) {
    const uint32_t run = std::min(left, 0x10000 - off);
    const uint32_t a = (base + off) & Memory::kMask;
    const uint32_t in_memory = std::min(run, Memory::kSize - a);
    if (any(a, in_memory) || any(0, run - in_memory)) return true;  // past 1 MiB: from address 0
    left -= run;
    off = 0;
  }
  return false;
}

// The registers it uses are in the processor's own; the rest of its state
// in the region's. insn: the opcode, the REP prefix (F2h, F3h or 0) in
// bits 8-15 and the segment override (FFh: none) in bits 16-23; where: the
// IP of its first prefix and its length in bits 16+. A store into bytes
// translated code was made from is the interpreter's, as for every
// translated store. The count is the interpreter's: each iteration after the first
// takes one from the budget, and a REP cut short by the budget or by
// attention resumes at its first prefix. Returns 0 when done, 1 when cut
// short, 2 when the interpreter must do the instruction.
uint32_t Recompiler::string_instruction(Recompiler* self, void* state, uint32_t insn, uint32_t where) {
  jit::State& st = *static_cast<jit::State*>(state);
  Cpu& c = self->cpu_;
  const uint8_t op = uint8_t(insn), rep = uint8_t(insn >> 8), ovr = uint8_t(insn >> 16);
  const uint16_t ip = uint16_t(where);
  const bool word = op & 1, down = st.df & flags::DF;
  if (op <= 0xA5 || op == 0xAA || op == 0xAB) {
    const uint32_t count = rep ? c.r_.w[CX] : 1, bytes = count << (word ? 1 : 0);
    const uint16_t di = c.r_.w[DI];
    const uint16_t first = down ? uint16_t(di - (bytes - (word ? 2 : 1))) : di;
    if (bytes && self->writes_code(uint32_t(st.sreg[ES]) << 4, first, bytes)) return 2;
  }
  const uint64_t executed = c.executed_, end = c.end_;
  const uint16_t fl = c.flags_, cs = c.sr_[CS];
  c.sr_[ES] = st.sreg[ES];
  c.sr_[DS] = st.sreg[DS];
  c.sr_[CS] = st.far_cs;
  c.flags_ = uint16_t((fl & ~(jit::kArith | flags::DF)) | (st.flags & jit::kArith) | (st.df & flags::DF));
  // The iterations after the first may take what the budget has left
  // beyond the segment this instruction is in (paid for at its head).
  c.executed_ = 0;
  c.end_ = st.rem;
  c.rep_ = rep;
  c.seg_ovr_ = ovr;
  c.start_ip_ = ip;
  c.ip_ = uint16_t(ip + (where >> 16));
  c.string_op(op);
#ifdef KVN_JIT_STATS
  self->stats_.strings[rep ? 0x900 + op : op]++;
  self->stats_.string_iterations += c.executed_ + 1;
#endif
  st.rem -= c.executed_;
  st.flags = c.flags_ & jit::kArith;
  const bool cut = c.ip_ == ip;
  c.executed_ = executed;
  c.end_ = end;
  c.flags_ = fl;
  c.sr_[CS] = cs;
  return cut ? 1 : 0;
}

}  // namespace kvn
