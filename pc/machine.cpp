#include "pc/machine.h"

#include <thread>

#include "pc/bios_data.h"
#include "pc/dos/dos.h"

namespace kvn {

namespace {

constexpr uint16_t kRom = 0xF000;
constexpr uint16_t kDefaultIret = 0x0000;
constexpr uint16_t kTimerCode = 0x0040;
// Host time: short slices keep the timer and the keys responsive; the front
// end is serviced no more often than this.
constexpr uint64_t kHostSlice = 20000;
constexpr auto kServiceEvery = std::chrono::milliseconds(2);
// Host time that a program could not take as interrupts (it was waiting in a
// service, or had them masked) beyond this many ticks goes straight onto the
// BIOS counter, so the time of day stays right.
constexpr uint64_t kMaxTickLag = 18;
constexpr auto kSecondBreak = std::chrono::seconds(3);

}  // namespace

const char* run_end_name(RunEnd end) {
  switch (end) {
    case RunEnd::kExited: return "exited";
    case RunEnd::kStopped: return "stopped";
    case RunEnd::kTimeout: return "timeout";
    case RunEnd::kKeysSpent: return "keys spent";
    case RunEnd::kUserBreak: return "user break";
    case RunEnd::kHung: return "hung";
  }
  return "?";
}

Machine::Machine(MachineConfig config)
    : config_(std::move(config)),
      cpu_(mem_),
      clock_(config_.clock, config_.instructions_per_tick, config_.start_time),
      gates_(mem_),
      bios_(mem_, *this),
      ports_([this] { return sub_tick(); }, [this](uint16_t d) { speaker(d); }),
      dos_(std::make_unique<Dos>(mem_, *this, config_.drive_root, config_.printer_file)) {
  power_on();
}

Machine::~Machine() = default;

void Machine::power_on() {
  cpu_.reset();
  cpu_.set_hooks(this);
  cpu_.set_coprocessor(config_.coprocessor);
  cpu_.set_recompiler(RecompilerOptions{.enabled = config_.recompiler});
  install_rom();
  bios_.init(config_.mono, config_.coprocessor, clock_.start_ticks());
  dos_->init_memory(config_.first_free_segment);
}

void Machine::install_rom() {
  mem_.write8(kRom, kDefaultIret, 0xCF);
  for (int n = 0; n < 256; ++n) {
    mem_.write16(uint32_t(n * 4), kDefaultIret);
    mem_.write16(uint32_t(n * 4 + 2), kRom);
  }
  // The machine's identity where programs look for it: model byte (XT) and
  // BIOS date; the reset vector halts.
  const char date[] = "12/22/26";
  mem_.write_block(Memory::linear(kRom, 0xFFF5), date, 8);
  mem_.write8(kRom, 0xFFFE, 0xFE);
  mem_.write8(kRom, 0xFFF0, 0xF4);

  // Timer interrupt: count the tick in C++, then INT 1Ch for programs that
  // hook it, then return.
  auto timer = gates_.allocate([this](Cpu&) { bios_.tick(); }, Gates::Tail::kIret);
  const uint8_t code[6] = {0xFE, 0xF8, timer->number, 0xCD, 0x1C, 0xCF};
  mem_.write_block(Memory::linear(kRom, kTimerCode), code, sizeof code);
  mem_.write16(0x08 * 4, kTimerCode);

  // A divide error that no program handles ends the program, as DOS's own
  // handler does, rather than going on with a wrong quotient.
  set_service(0x00, [this](Cpu& c) {
    for (char ch : std::string("Divide overflow\r\n")) bios_.teletype(uint8_t(ch));
    c.set_reg(AX, 0x4CFF);
    dos_->int21(c);
  });
  set_service(0x10, [this](Cpu& c) { bios_.int10(c); });
  set_service(0x11, [this](Cpu& c) { bios_.int11(c); });
  set_service(0x12, [this](Cpu& c) { bios_.int12(c); });
  set_service(0x14, [this](Cpu& c) { bios_.int14(c); });
  set_service(0x15, [this](Cpu& c) { bios_.int15(c); });
  set_service(0x16, [this](Cpu& c) { bios_.int16(c); });
  set_service(0x17, [this](Cpu& c) { bios_.int17(c); });
  set_service(0x1A, [this](Cpu& c) { bios_.int1a(c); });
  set_service(0x20, [this](Cpu& c) { dos_->int20(c); });
  set_service(0x21, [this](Cpu& c) { dos_->int21(c); });
  set_service(0x23, [this](Cpu& c) { dos_->int23(c); });
  set_service(0x24, [this](Cpu& c) { dos_->int24(c); });
  // The old way to stay resident: DX bytes from the PSP (CS), as 31h does
  // with paragraphs.
  set_service(0x27, [this](Cpu& c) {
    c.set_reg(DX, uint16_t((uint32_t(c.reg(DX)) + 15) >> 4));
    c.set_reg(AX, 0x3100);
    dos_->int21(c);
  });
  // DOS's fast console output.
  set_service(0x29, [this](Cpu& c) { bios_.teletype(c.reg8(AL)); });
}

std::optional<Gates::Gate> Machine::allocate_gate(Gates::Callback callback, Gates::Tail tail) {
  return gates_.allocate(std::move(callback), tail);
}

void Machine::set_service(uint8_t n, Service service) {
  ServiceSlot& slot = services_[n];
  if (slot.offset == 0) {
    // The stub's gate pops the frame of the INT (or of the PUSHF + CALL FAR
    // of a chaining handler), as the IRET after it would, and serves the
    // call with the caller's state; the IRET itself is never reached.
    auto gate = gates_.allocate(
        [this, n](Cpu& c) {
          uint16_t ip = c.pop(), cs = c.pop(), fl = c.pop();
          c.set_ip(ip);
          c.set_sreg(CS, cs);
          c.set_flags(fl);
          if (services_[n].service) services_[n].service(c);
        },
        Gates::Tail::kIret);
    if (!gate) return;
    slot.offset = gate->offset;
  }
  slot.service = std::move(service);
  mem_.write16(uint32_t(n * 4), slot.offset);
  mem_.write16(uint32_t(n * 4 + 2), kRom);
}

uint32_t Machine::service_stub(uint8_t n) const {
  return services_[n].offset ? Memory::linear(kRom, services_[n].offset) : 0;
}

bool Machine::software_interrupt(Cpu& cpu, uint8_t n) {
  const ServiceSlot& slot = services_[n];
  if (slot.offset == 0) return false;
  const uint8_t* ivt = mem_.data() + n * 4;
  if ((ivt[0] | ivt[1] << 8) != slot.offset || (ivt[2] | ivt[3] << 8) != kRom) return false;
  slot.service(cpu);
  return true;
}

void Machine::host_call(Cpu& cpu, uint8_t n) { gates_.call(n, cpu); }

uint8_t Machine::in8(uint16_t port) { return ports_.in8(port); }
void Machine::out8(uint16_t port, uint8_t value) { ports_.out8(port, value); }

uint16_t Machine::sub_tick() const {
  if (clock_.mode() == ClockMode::kVirtual) {
    uint64_t per = clock_.instructions_per_tick();
    return uint16_t((cpu_.executed() % per) * 65536 / per);
  }
  double left = std::chrono::duration<double>(clock_.until_next_tick()).count() * Clock::kTickHz;
  return uint16_t((1.0 - left) * 65535.0);
}

void Machine::speaker(uint16_t divisor) {
  // A terminal has only its bell: one ring when the speaker starts, and not
  // a stream of them for a tune.
  if (divisor == 0 || !front_end_) return;
  auto now = std::chrono::steady_clock::now();
  if (now - last_bell_ < std::chrono::milliseconds(250)) return;
  last_bell_ = now;
  front_end_->bell();
}

// ---- programs -----------------------------------------------------------------

std::string Machine::start_program(const std::string& host_path,
                                   const std::vector<std::string>& args) {
  Dos::LoadResult r = dos_->load_host_program(host_path, args);
  if (!r.ok()) return r.message.empty() ? "cannot load " + host_path : r.message;
  dos_->enter_program(cpu_, r.program);
  return {};
}

std::string Machine::start_dos_program(const std::string& dos_path,
                                       const std::vector<std::string>& args, DosError* error) {
  Dos::LoadResult r = dos_->load_program(dos_path, args);
  if (error) *error = r.error;
  if (!r.ok()) return r.message.empty() ? "cannot load " + dos_path : r.message;
  dos_->enter_program(cpu_, r.program);
  return {};
}

void Machine::end_run(RunEnd why) {
  if (!running_) return;  // native code waiting outside a run: nothing to end
  if (!end_) end_ = why;
  cpu_.request_stop();
}

bool Machine::running_out() const {
  if (!running_) return false;
  if (end_) return true;
  return has_deadline_ && std::chrono::steady_clock::now() >= deadline_;
}

RunEnd Machine::run(const RunLimits& limits) {
  end_.reset();
  running_ = true;
  has_deadline_ = limits.timeout_seconds > 0;
  if (has_deadline_)
    deadline_ = std::chrono::steady_clock::now() +
                std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                    std::chrono::duration<double>(limits.timeout_seconds));
  uint64_t most = limits.max_instructions;
  if (limits.virtual_seconds > 0 && clock_.mode() == ClockMode::kVirtual) {
    double n = limits.virtual_seconds * Clock::kTickHz * config_.instructions_per_tick;
    uint64_t by_time = n >= 1.8e19 ? UINT64_MAX : std::max<uint64_t>(1, uint64_t(n));
    most = most ? std::min(most, by_time) : by_time;
  }
  instruction_limit_ = most ? cpu_.executed() + std::min(most, UINT64_MAX - cpu_.executed()) : 0;
  // Time between runs is the business of whoever waited (see idle()); the
  // timer picks up from now.
  ticks_delivered_ = std::max(ticks_delivered_, clock_.ticks(cpu_.executed()));
  dos_->drop_read_ahead();
  bool virtual_time = clock_.mode() == ClockMode::kVirtual;

  while (!end_) {
    uint64_t budget = virtual_time ? clock_.instructions_to_next_tick(cpu_.executed()) : kHostSlice;
    if (instruction_limit_) {
      if (cpu_.executed() >= instruction_limit_) {
        end_run(RunEnd::kTimeout);
        break;
      }
      budget = std::min(budget, instruction_limit_ - cpu_.executed());
    }
    StopReason why = cpu_.run(budget);
    if (why == StopReason::kHalted && !end_) end_run(RunEnd::kHung);
    if (end_) break;
    after_slice();
    if (!virtual_time && cpu_.halted()) idle_while_halted();
  }
  running_ = false;
  has_deadline_ = false;
  dos_->flush_writes();
  instruction_limit_ = 0;
  if (front_end_) front_end_->finish(screen());
  return *end_;
}

void Machine::after_slice() {
  deliver_ticks();
  bool virtual_time = clock_.mode() == ClockMode::kVirtual;
  auto now = std::chrono::steady_clock::now();
  // A headless script gives keys only when the program asks the BIOS or DOS
  // for one, as dosbox-run's INT 16h hook does: a program that watches the
  // keyboard buffer itself never sees them there.
  if (front_end_ && !front_end_->headless() &&
      (virtual_time || now - last_service_ >= kServiceEvery)) {
    last_service_ = now;
    front_end_->service(*this, screen());
  }
  if (has_deadline_ && now >= deadline_) end_run(RunEnd::kTimeout);
}

void Machine::deliver_ticks() {
  uint64_t due = clock_.ticks(cpu_.executed());
  if (due <= ticks_delivered_) return;
  uint64_t lag = due - ticks_delivered_;
  if (lag > kMaxTickLag) bios_.add_ticks(uint32_t(lag - 1));
  ticks_delivered_ = due;
  // What DOS read ahead of a program is never older than a tick, so that a
  // file another host program changes is seen changed; what it holds of the
  // program's writes is never older than a tick either.
  dos_->drop_read_ahead();
  dos_->flush_writes();
  if (!ports_.timer_masked()) cpu_.request_interrupt(0x08);
}

void Machine::idle() {
  if (front_end_) front_end_->service(*this, screen());
  if (clock_.mode() == ClockMode::kVirtual)
    clock_.skip_to_next_tick(cpu_.executed());
  else
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  sync_ticks();
  dos_->flush_writes();  // native code's writes, held as a program's are
}

void Machine::sync_ticks() {
  uint64_t due = clock_.ticks(cpu_.executed());
  if (due > ticks_delivered_) {
    bios_.add_ticks(uint32_t(due - ticks_delivered_));
    ticks_delivered_ = due;
  }
}

void Machine::idle_while_halted() {
  // HLT with interrupts on waits for the next tick; meanwhile the host
  // sleeps rather than spinning.
  auto wait = std::min<std::chrono::steady_clock::duration>(clock_.until_next_tick(),
                                                           std::chrono::milliseconds(10));
  std::this_thread::sleep_for(wait);
  deliver_ticks();
}

// ---- keys -----------------------------------------------------------------------

bool Machine::push_key(KeyWord key) { return bios_.keyboard().push(key); }

bool Machine::key_buffered() const {
  return bios_.keyboard().peek() >= 0;
}

void Machine::ctrl_break() {
  auto now = std::chrono::steady_clock::now();
  bool again = had_break_ && now - last_break_ < kSecondBreak;
  had_break_ = true;
  last_break_ = now;
  bool hooked = mem_.read16(0x1B * 4) != kDefaultIret || mem_.read16(0x1B * 4 + 2) != kRom;
  if (running_ && config_.break_ends_run && (again || !hooked || first_break_ends_run_)) {
    end_run(RunEnd::kUserBreak);
    return;
  }
  bios_.keyboard().flush();
  bios_.keyboard().push(0x0000);
  mem_.write8(bda::addr(bda::kBreakFlag), uint8_t(mem_.read8(bda::addr(bda::kBreakFlag)) | 0x80));
  // Outside a run there is no program to interrupt.
  if (running_) cpu_.request_interrupt(0x1B);
}

bool Machine::wait_for_key() {
  if (running_out()) {
    if (!end_) end_run(RunEnd::kTimeout);
    return false;
  }
  if (!front_end_) {
    end_run(RunEnd::kKeysSpent);
    return false;
  }
  bool more = front_end_->wait_for_key(*this, screen());
  if (clock_.mode() == ClockMode::kHost) {
    // Time went by with the processor standing still in this service.
    uint64_t due = clock_.ticks(cpu_.executed());
    if (due > ticks_delivered_ + 1) {
      bios_.add_ticks(uint32_t(due - ticks_delivered_ - 1));
      ticks_delivered_ = due - 1;
    }
  }
  if (!more) {
    end_run(RunEnd::kKeysSpent);
    return false;
  }
  if (running_out()) {
    if (!end_) end_run(RunEnd::kTimeout);
    return false;
  }
  return true;
}

void Machine::poll_keys() {
  if (front_end_) front_end_->service(*this, screen());
}

void Machine::bell() {
  if (front_end_) front_end_->bell();
}

void Machine::print(uint8_t ch) { dos_->print(ch); }

// ---- DosHost ----------------------------------------------------------------------

void Machine::console_out(uint8_t ch) { bios_.teletype(ch); }

int Machine::console_read_key() {
  for (;;) {
    int key = bios_.keyboard().pop();
    if (key >= 0) return key;
    if (!wait_for_key()) return -1;
  }
}

int Machine::console_peek_key() {
  int key = bios_.keyboard().peek();
  // DOS looks at the BIOS buffer itself (input status, Ctrl-C checks), so a
  // headless script, which stands behind INT 16h as under dosbox-run, is not
  // asked here; only reading a key takes one from it.
  if (key < 0 && front_end_ && !front_end_->headless()) {
    poll_keys();
    key = bios_.keyboard().peek();
  }
  return key;
}

DateTime Machine::now() { return clock_.now(cpu_.executed()); }

void Machine::program_ended(uint8_t code) {
  exit_code_ = code;
  end_run(RunEnd::kExited);
}

}  // namespace kvn
