// The virtual PC: memory, processor, BIOS, DOS and clock, and the run loop
// that drives them with a front end.
//
// Memory map
//   0000:0000  interrupt vector table
//   0040:0000  BIOS data area (pc/bios_data.h)
//   0050:0000  free for DOS's own data
//   first_free_segment .. 9FFF:000F  the DOS memory-block chain (640 KiB)
//   B000:0000  monochrome text memory, B800:0000 colour text memory
//   F000:0000  the ROM: an IRET that every vector nobody serves points at,
//              the timer interrupt's code at F000:0040, and the gate stubs
//              from F000:0100 (pc/gates.h).
//
// Interrupt services. A vector the BIOS or DOS serves points at a gate stub
// of its own (FE F8 nn, IRET). As long as a program leaves the vector alone,
// INT n is handled in C++ straight away (CpuHooks::software_interrupt); once
// a program has hooked it, INT n goes through the program's handler, and a
// handler that chains to the old vector (JMP FAR, or PUSHF + CALL FAR)
// reaches the stub, whose gate unwinds the interrupt frame and runs the same
// service. Either way a service sees the processor as the caller will see it
// after the INT: CS:IP the return address, the caller's flags, so that the
// result flags it sets are the ones the caller gets.
//
// The clock. The timer interrupt (vector 08h: count the tick in the BIOS
// data area, then INT 1Ch) comes 18.2 times a second of host time, or, with
// virtual time, once every `instructions_per_tick` instructions, so that a
// headless run is the same every time.
//
// Keys. A terminal front end is serviced every couple of milliseconds (keys
// in, screen out). A headless one hands over its script's next key only
// when the program asks the BIOS for one (INT 16h) or reads one through
// DOS, as dosbox-run's INT 16h hook does; DOS's input status and Ctrl-C
// checks, like a program watching 0040:001A itself, see only the buffer.
//
// A divide error with vector 0 left alone shows "Divide overflow" and ends
// the program with exit code 255.
//
// Ctrl-Break (the front end's break key) does what the PC's keyboard
// handler does: empties the keyboard buffer, puts a zero key word in it,
// sets bit 7 of 0040:0071 and raises INT 1Bh. When no program has taken
// vector 1Bh, or the key comes a second time within three seconds, the run
// ends instead (RunEnd::kUserBreak): that is how a runaway program is
// stopped. Between runs the key only does the keyboard handler's part.
#pragma once
#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "pc/bios.h"
#include "pc/clock.h"
#include "pc/console/front_end.h"
#include "pc/cpu/cpu.h"
#include "pc/dos/dos_error.h"
#include "pc/dos/dos_host.h"
#include "pc/gates.h"
#include "pc/io_ports.h"
#include "pc/memory.h"

namespace kvn {

class Dos;

struct MachineConfig {
  std::string drive_root = ".";  // host directory that is drive C:
  std::string printer_file;      // the printer's file in the root of drive C:; empty: none
  ClockMode clock = ClockMode::kVirtual;
  uint32_t instructions_per_tick = Clock::kDefaultInstructionsPerTick;
  std::optional<DateTime> start_time;  // virtual time's start; none: host time
  bool mono = false;                   // monochrome adapter (mode 7, B000h)
  bool coprocessor = true;             // an 8087 in its socket (equipment bit 1)
  bool recompiler = true;              // hot code translated to host code where the host allows
  uint16_t first_free_segment = 0x0100;
  // The break key ends the run at once when no program handles Ctrl-Break.
  bool break_ends_run = true;
};

enum class RunEnd : uint8_t {
  kExited,     // the first program ended; exit_code() has its code
  kStopped,    // stop() was called (a gate, the environment)
  kTimeout,    // the time or instruction limit of run() was reached
  kKeysSpent,  // a program waits for a key that the front end can never give
  kUserBreak,  // the user stopped the run with the break key
  kHung,       // HLT with interrupts disabled: nothing can ever wake it
};

const char* run_end_name(RunEnd end);

struct RunLimits {
  double timeout_seconds = 0;     // host time; 0: none
  uint64_t max_instructions = 0;  // 0: none
  // Virtual time (with the virtual clock): the limit falls on the same
  // instruction in every run, so a run stopped by it always leaves the same
  // screen. 0: none.
  double virtual_seconds = 0;
};

class Machine final : public CpuHooks, public KeySink, public DosHost, private BiosHost {
 public:
  explicit Machine(MachineConfig config = {});
  ~Machine() override;
  Machine(const Machine&) = delete;
  Machine& operator=(const Machine&) = delete;

  Memory& memory() { return mem_; }
  Cpu& cpu() { return cpu_; }
  Bios& bios() { return bios_; }
  Dos& dos() { return *dos_; }
  Clock& clock() { return clock_; }
  IoPorts& ports() { return ports_; }
  const MachineConfig& config() const { return config_; }

  // Not owned; null: no keys ever come and nothing is shown.
  void set_front_end(FrontEnd* front_end) { front_end_ = front_end; }
  FrontEnd* front_end() const { return front_end_; }

  // ---- gates and services ---------------------------------------------------
  // A gate with a callback of the caller's (an environment entry, say).
  std::optional<Gates::Gate> allocate_gate(Gates::Callback callback,
                                           Gates::Tail tail = Gates::Tail::kRetFar);
  void release_gate(uint8_t number) { gates_.release(number); }
  // Serves vector `n` in C++ from now on and points it at its stub. The
  // service runs as described above (CS:IP = return address).
  using Service = std::function<void(Cpu&)>;
  void set_service(uint8_t n, Service service);
  // Where vector `n`'s own stub lies (0:0 when the machine does not serve it).
  uint32_t service_stub(uint8_t n) const;

  // ---- programs -------------------------------------------------------------
  // Loads a program from the host as the first process and puts the
  // processor at its entry. Empty on success, else one line saying why.
  std::string start_program(const std::string& host_path, const std::vector<std::string>& args);
  // The same for a program named on the drives ("C:\\DIR\\PROG.EXE"), found as
  // DOS finds any name. `error`, when given, gets DOS's reason.
  std::string start_dos_program(const std::string& dos_path, const std::vector<std::string>& args,
                                DosError* error = nullptr);

  // Runs until the program ends or something else ends the run.
  RunEnd run(const RunLimits& limits = {});
  // From a gate, a hook or the front end: run() returns kStopped.
  void stop() { end_run(RunEnd::kStopped); }
  // While set, the first press of the break key ends the run even when the
  // program has taken vector 1Bh: for runs where nothing in the program
  // would ever act on the key (the environment's runs without the debugger).
  void set_first_break_ends_run(bool on) { first_break_ends_run_ = on; }
  int exit_code() const { return exit_code_; }
  bool running() const { return running_; }

  // For native code that waits between runs (the environment's key loop):
  // lets the front end deliver keys and time pass, one timer tick of virtual
  // time or a moment of host time, and brings the BIOS tick counter up to
  // date, since no timer interrupt is taken while no program runs. Time
  // that passes between runs without idle() is not counted.
  void idle();

  // The screen as the terminal shows it (the active page) and as the final
  // dump reports it (the start of video memory, like dosbox-run).
  ScreenView screen() const { return bios_.video().view(); }
  ScreenView dump_screen() const { return bios_.video().dump_view(); }

  // ---- KeySink (the front end's keys) ----------------------------------------
  bool push_key(KeyWord key) override;
  void ctrl_break() override;
  bool key_buffered() const override;

  // ---- DosHost ----------------------------------------------------------------
  void console_out(uint8_t ch) override;
  int console_read_key() override;
  int console_peek_key() override;
  void printer_out(uint8_t /*ch*/) override {}
  DateTime now() override;
  void program_ended(uint8_t code) override;

  // ---- CpuHooks -------------------------------------------------------------
  uint8_t in8(uint16_t port) override;
  void out8(uint16_t port, uint8_t value) override;
  bool software_interrupt(Cpu& cpu, uint8_t n) override;
  void host_call(Cpu& cpu, uint8_t n) override;

 private:
  struct ServiceSlot {
    Service service;
    uint16_t offset = 0;  // stub in segment F000h; 0: not served
  };

  // BiosHost.
  bool wait_for_key() override;
  void poll_keys() override;
  void bell() override;
  void print(uint8_t ch) override;

  void power_on();
  void install_rom();
  void end_run(RunEnd why);
  bool running_out() const;  // an end is set, or the deadline passed
  void after_slice();
  void deliver_ticks();
  void sync_ticks();  // due ticks straight onto the counter, no interrupt
  void idle_while_halted();
  uint16_t sub_tick() const;
  void speaker(uint16_t divisor);

  MachineConfig config_;
  Memory mem_;
  Cpu cpu_;
  Clock clock_;
  Gates gates_;
  Bios bios_;
  IoPorts ports_;
  std::unique_ptr<Dos> dos_;
  FrontEnd* front_end_ = nullptr;
  std::array<ServiceSlot, 256> services_{};

  // The current run. Native code (the environment) also reads keys through
  // DOS and the BIOS between runs; nothing then ends a run or times out.
  bool running_ = false;
  std::optional<RunEnd> end_;
  int exit_code_ = 0;
  uint64_t ticks_delivered_ = 0;
  std::chrono::steady_clock::time_point deadline_{};
  bool has_deadline_ = false;
  uint64_t instruction_limit_ = 0;
  std::chrono::steady_clock::time_point last_service_{};
  std::chrono::steady_clock::time_point last_break_{};
  bool had_break_ = false;
  bool first_break_ends_run_ = false;
  std::chrono::steady_clock::time_point last_bell_{};
};

}  // namespace kvn
