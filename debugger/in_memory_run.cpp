#include "debugger/in_memory_run.h"

#include <algorithm>

#include "compiler/compiler.h"
#include "pc/cpu/cpu.h"
#include "pc/dos/dos.h"
#include "pc/machine.h"
#include "runtime/runtime_image.h"

namespace kvn {

namespace {

constexpr uint32_t kMinimumParagraphs = 0x200;
constexpr uint32_t kLargeParagraphs = 0x2000;
// Vectors the run-time and the emulator take while a program runs.
constexpr uint8_t kRunVectors[] = {0x00, 0x18, 0x1B, 0x23, 0x24, 0x48, 0x34, 0x35, 0x36, 0x37,
                                   0x38, 0x39, 0x3A, 0x3B, 0x3C, 0x3D};

uint16_t paragraphs(size_t bytes) { return uint16_t((bytes + 15) / 16); }

void put_far(Memory& m, uint16_t seg, uint16_t off, uint16_t target_off, uint16_t target_seg) {
  m.write16(seg, off, target_off);
  m.write16(seg, uint16_t(off + 2), target_seg);
}

}  // namespace

InMemoryRun::InMemoryRun(Machine& machine) : machine_(machine) { load_images(); }

InMemoryRun::~InMemoryRun() {
  for (auto* g : {&end_gate_, &start_gate_, &step_gate_})
    if (*g) machine_.release_gate((*g)->number);
  if (block_) machine_.dos().free(block_);
}

// The emulator's code and data and the run-time, in one DOS block of the
// environment's process, kept for every run. It is taken when this object
// is made, before the environment takes its one block of all memory but a
// little (which would not hold it); a run tries again when that failed.
bool InMemoryRun::load_images() {
  if (runtime_seg_) return true;
  uint16_t need = uint16_t(paragraphs(emulator_code_image().size()) + paragraphs(emulator_data_image().size()) +
                           paragraphs(runtime_image().size()));
  uint16_t seg = 0;
  if (machine_.dos().alloc(need, seg) != DosError::kNone) return false;
  end_gate_ = machine_.allocate_gate([this](Cpu&) { on_end_of_run(); }, Gates::Tail::kHalt);
  start_gate_ = machine_.allocate_gate([this](Cpu&) { on_debugger_start(); });
  step_gate_ = machine_.allocate_gate([this](Cpu&) { on_debugger_step(); });
  if (!end_gate_ || !start_gate_ || !step_gate_) {
    machine_.dos().free(seg);
    return false;
  }
  block_ = seg;
  runtime_seg_ = uint16_t(seg + paragraphs(emulator_code_image().size()) + paragraphs(emulator_data_image().size()));
  return true;
}

// Fresh images for every run: a run the break key cut short leaves the
// run-time believing it still holds the vectors that were given back.
void InMemoryRun::install_images() {
  auto emu = emulator_code_image();
  auto data = emulator_data_image();
  auto rt = runtime_image();
  Memory& m = machine_.memory();
  uint16_t data_seg = uint16_t(block_ + paragraphs(emu.size()));
  m.write_block(Memory::linear(block_, 0), emu.data(), uint32_t(emu.size()));
  m.write_block(Memory::linear(data_seg, 0), data.data(), uint32_t(data.size()));
  m.write_block(Memory::linear(runtime_seg_, 0), rt.data(), uint32_t(rt.size()));
  m.write16(runtime_seg_, rt::kRuntimeParagraphs, paragraphs(rt.size()));
  put_far(m, runtime_seg_, rt::kEmulatorEntry, rt::kEmulatorEntryOffset, block_);
  put_far(m, runtime_seg_, rt::kEmulatorData, 0, data_seg);
  put_far(m, runtime_seg_, rt::kEndOfRunEntry, end_gate_->offset, end_gate_->segment);
  put_far(m, runtime_seg_, rt::kDebuggerStartEntry, start_gate_->offset, start_gate_->segment);
  put_far(m, runtime_seg_, rt::kDebuggerStepEntry, step_gate_->offset, step_gate_->segment);
}

InMemoryRun::Outcome InMemoryRun::run(Compiler& c) {
  mode = Mode::Step;
  target_line = 0;
  breakpoints.fill(0);
  trace_write = 0;
  if (!load_images()) return {2, 1};
  install_images();

  Memory& m = machine_.memory();
  const CompileResults& r = c.results;
  uint16_t base = c.code.code_base();
  uint16_t statics = r.string_slots;
  uint16_t data_size = r.data_size;

  // The data segment behind the compiled image, and its header.
  uint16_t ds = uint16_t(base + r.code_end_segment);
  uint16_t desc = uint16_t(ds + paragraphs(data_size));
  for (uint32_t i = 0; i < std::max<uint32_t>(data_size, data_header::kSize); ++i) m.write8(ds, uint16_t(i), 0);
  m.write16(ds, data_header::kStaticCount, statics);
  m.write16(ds, data_header::kDescriptorCount, uint16_t(statics + 1));
  m.write16(ds, data_header::kFileSlots, rt::kFileSlotCount);
  m.write16(ds, data_header::kDescriptorSegment, desc);
  put_far(m, ds, data_header::kService, m.read16(runtime_seg_, rt::kServiceEntryOffset), runtime_seg_);
  m.write16(ds, data_header::kEntrySegment, uint16_t(base + r.main_segment));
  // A segment, as the run-time's DATA pointer takes it.
  m.write16(ds, data_header::kDataSegment, uint16_t(base + r.data_pool_segment));
  m.write16(ds, data_header::kDefSeg, ds);
  m.write16(ds, data_header::kCodeBase, base);

  m.write8(runtime_seg_, rt::kStandAlone, 0);
  m.write8(runtime_seg_, rt::kChained, 0);
  m.write16(runtime_seg_, rt::kPsp, machine_.dos().current_psp());
  // The descriptors, and the one behind them that is never handed out.
  for (uint32_t i = 0; i < 4u * statics + 4u; ++i) m.write8(Memory::linear(desc, 0) + i, 0);

  // Free memory up to the compiler's table top, or to the debugger's copy
  // of the symbol table.
  uint32_t free_start = uint32_t(ds) + statics / 4 + 1 + data_size / 16 + 1;
  uint32_t end = (c.options.debugger && r.symbols_end ? r.symbols_end : c.work.table_limit) >> 4;
  uint32_t p = end > free_start ? end - free_start : 0;
  if (p < kMinimumParagraphs) return {2, 1};
  uint16_t ss, sp;
  if (p > kLargeParagraphs) {
    ss = uint16_t(free_start + p - 0x1000);
    sp = 0xFFFE;
  } else {
    ss = uint16_t(free_start + p / 2);
    sp = uint16_t((p / 2) * 16);
  }
  m.write16(ds, data_header::kHeapLow, uint16_t(ss - 1));
  m.write16(ds, data_header::kStackSegment, uint16_t(ss - 1));
  m.write16(runtime_seg_, rt::kInitialSp, sp);
  m.write16(runtime_seg_, rt::kCodeSegment, base);

  // Whatever the program does, the vectors it may take come back.
  uint16_t saved[sizeof kRunVectors][2];
  for (size_t i = 0; i < sizeof kRunVectors; ++i)
    for (int w = 0; w < 2; ++w) saved[i][w] = m.read16(uint32_t(kRunVectors[i]) * 4 + 2 * w);

  Cpu& cpu = machine_.cpu();
  cpu.set_sreg(DS, ds);
  cpu.set_sreg(ES, desc);
  cpu.set_sreg(SS, ss);
  cpu.set_reg(SP, sp);
  cpu.set_reg(BP, 0);
  cpu.set_sreg(CS, runtime_seg_);
  cpu.set_ip(m.read16(runtime_seg_, rt::kMemoryRunOffset));
  cpu.set_flags(0x0202);

  outcome_ = {};
  ended_ = false;
  // Without the debugger nothing in the program ever looks at the break
  // key, so its first press stops a runaway; with it, the key stops the
  // program at its next line in the debugger (and a second one ends it).
  machine_.set_first_break_ends_run(!c.options.debugger);
  RunEnd how = machine_.run();
  machine_.set_first_break_ends_run(false);
  for (size_t i = 0; i < sizeof kRunVectors; ++i)
    for (int w = 0; w < 2; ++w) m.write16(uint32_t(kRunVectors[i]) * 4 + 2 * w, saved[i][w]);
  if (!ended_ && how == RunEnd::kUserBreak) {
    // Say where it was when the program keeps its line (line numbers or
    // the debugger); 0 otherwise.
    Outcome o;
    o.error_number = kBreakError;
    o.line = m.read16(ds, 0x26);
    o.user_break = true;
    return o;
  }
  if (!ended_ && how != RunEnd::kStopped) return {};  // a spent key script
  return outcome_;
}

void InMemoryRun::on_end_of_run() {
  Cpu& cpu = machine_.cpu();
  outcome_.error_number = cpu.reg(AX);
  outcome_.line = cpu.reg(BX);
  ended_ = true;
  machine_.stop();
}

void InMemoryRun::on_debugger_start() {
  Cpu& cpu = machine_.cpu();
  program_data_segment = cpu.sreg(DS);
  int line = machine_.memory().read16(program_data_segment, data_header::kLine);
  if (screens_) screens_->show_debugger(line);
}

void InMemoryRun::on_debugger_step() {
  Cpu& cpu = machine_.cpu();
  int line = machine_.memory().read16(cpu.sreg(DS), data_header::kLine);
  cpu.set_reg(AX, uint16_t(debugger_step(line, (cpu.reg(AX) & 0xFF) != 0)));
}

int InMemoryRun::debugger_step(int line, bool ctrl_break) {
  // Free breakpoint entries hold 0, which is never a line.
  bool stop = ctrl_break || mode == Mode::Step || (target_line != 0 && line == target_line) ||
              (line != 0 && std::find(breakpoints.begin(), breakpoints.end(), uint16_t(line)) != breakpoints.end());
  int answer = 0;
  if (stop) {
    mode = Mode::Step;
    answer = screens_ ? screens_->debugger_command_loop(line) : 0;
  }
  trace[size_t(trace_write)] = uint16_t(line);
  trace_write = (trace_write + 1) % kTraceSize;
  return answer;
}

}  // namespace kvn
