// The machine's own mechanisms: interrupt services reached directly and
// through hooked vectors, gates, the clock, Ctrl-Break and the ways a run
// ends. Programs are NASM snippets placed at 2000:0100 (see support.h).
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "pc/bios_data.h"
#include "pc/console/headless_front_end.h"
#include "pc/dos/dos.h"
#include "support.h"

namespace kvn {
namespace {

using test::assemble;
using test::place;
using test::word_at;

// Leaves through INT 21h function 4Ch with exit code 0. It begins without a newline, so text put
// in front of it has to end its own last line.
constexpr const char* kExit = "mov ax, 4C00h\nint 21h\n";

// With a tick every 1000 instructions, loops of a few thousand instructions span several ticks,
// and a budget of 1'000'000 instructions leaves room for about a thousand.
MachineConfig fast_clock() {
  MachineConfig c;
  c.instructions_per_tick = 1000;
  return c;
}

// A front end that does what a test says on each service() call, as a
// terminal would between the program's instructions.
class ScriptedFrontEnd : public FrontEnd {
 public:
  // The second argument is the number of earlier service() calls, because services is raised only
  // after the callback: the first call passes 0, and a test on n == 3 acts in the fourth.
  std::function<void(KeySink&, int)> on_service;
  int services = 0, bells = 0;
  void service(KeySink& keys, const ScreenView&) override {
    if (on_service) on_service(keys, services);
    ++services;
  }
  // Returning false tells the machine that no key will come, so a scripted test supplies its keys
  // and breaks from on_service only.
  bool wait_for_key(KeySink&, const ScreenView&) override { return false; }
  void bell() override { ++bells; }
  bool headless() const override { return false; }
};

// INT 16h function 01h must give the same flags and key word whether the
// service is reached directly, through a handler that chains with JMP FAR,
// or through one that calls the old vector with PUSHF + CALL FAR and passes
// the result flags back with RETF 2.
TEST(MachineServices, ResultFlagsReachTheCallerOnEveryPath) {
  // Function 05h puts the key word 1F73h in the ring, and function 01h only looks at it, so all
  // three paths see the same key. Function 00h then removes it, and the last look must find the
  // ring empty.
  Machine m;
  place(m, assemble(R"(
      mov ah, 05h
      mov cx, 1F73h
      int 16h
      mov ah, 01h
      int 16h
      pushf
      pop word [1000h]          ; direct: ZF clear
      mov [1002h], ax
      ; hook 16h with a JMP FAR chain
      xor ax, ax
      mov es, ax
      mov ax, [es:16h*4]
      mov [old], ax
      mov ax, [es:16h*4+2]
      mov [old+2], ax
      cli
      mov word [es:16h*4], jmp_chain
      mov [es:16h*4+2], cs
      sti
      mov ah, 01h
      int 16h
      pushf
      pop word [1004h]
      mov [1006h], ax
      ; and with PUSHF + CALL FAR, RETF 2
      cli
      mov word [es:16h*4], call_chain
      sti
      mov ah, 01h
      int 16h
      pushf
      pop word [1008h]
      mov ah, 00h
      int 16h
      mov [100Ah], ax
      mov ah, 01h               ; now empty: ZF set
      int 16h
      pushf
      pop word [100Ch]
      mov ax, 4C00h
      int 21h
  jmp_chain:
      jmp far [cs:old]
  call_chain:
      pushf
      call far [cs:old]
      retf 2
  old: dd 0
  )"));
  // The limits are host seconds and instructions. The zero leaves host time unlimited, so only the
  // instruction count can cut this run short, and the result does not depend on how fast the host
  // is.
  ASSERT_EQ(m.run({0, 1'000'000}), RunEnd::kExited);
  EXPECT_FALSE(word_at(m, 0x1000) & flags::ZF);
  EXPECT_EQ(word_at(m, 0x1002), 0x1F73);
  EXPECT_FALSE(word_at(m, 0x1004) & flags::ZF);
  EXPECT_EQ(word_at(m, 0x1006), 0x1F73);
  EXPECT_FALSE(word_at(m, 0x1008) & flags::ZF);
  EXPECT_EQ(word_at(m, 0x100A), 0x1F73);
  EXPECT_TRUE(word_at(m, 0x100C) & flags::ZF);
}

// The hook jumps to the old vector with the interrupt frame still on the stack, so DOS returns
// straight to the program and its carry flag has to arrive there. The closing 4C07h call passes
// through the same hook, so exit code 7 shows that registers survive the chain as well.
TEST(MachineServices, CarryFromDosSurvivesAChainedVector) {
  Machine m;
  place(m, assemble(R"(
      xor ax, ax
      mov es, ax
      mov ax, [es:21h*4]
      mov [old], ax
      mov ax, [es:21h*4+2]
      mov [old+2], ax
      mov word [es:21h*4], hook
      mov [es:21h*4+2], cs
      mov ah, 3Eh               ; close a handle that is not open
      mov bx, 99
      int 21h
      pushf
      pop word [1000h]
      mov [1002h], ax
      mov ax, 4C07h
      int 21h
  hook:
      inc word [cs:calls]
      jmp far [cs:old]
  old: dd 0
  calls: dw 0
  )"));
  ASSERT_EQ(m.run({0, 1'000'000}), RunEnd::kExited);
  EXPECT_EQ(m.exit_code(), 7);
  EXPECT_TRUE(word_at(m, 0x1000) & flags::CF);
  EXPECT_EQ(word_at(m, 0x1002), 6);  // invalid handle
}

TEST(MachineGates, CallbackRunsAndReturnsThroughItsTail) {
  Machine m;
  int calls = 0;
  // Each far call adds one to AX, so two calls turn 41 into 43. The value shows that register
  // changes made by native code are visible to the program after the return.
  auto gate = m.allocate_gate([&](Cpu& c) {
    ++calls;
    c.set_reg(AX, uint16_t(c.reg(AX) + 1));
  });
  ASSERT_TRUE(gate);
  // A gate whose callback moves CS:IP itself: its HLT tail is never reached.
  auto jump = m.allocate_gate(
      [&](Cpu& c) {
        // The program stores the offset of its label back at 1004h before it jumps here, so the
        // callback can resume it without the test knowing the assembled address.
        c.set_sreg(CS, test::kCodeSeg);
        c.set_ip(word_at(m, 0x1004));
      },
      Gates::Tail::kHalt);
  ASSERT_TRUE(jump);
  place(m, assemble(R"(
      mov ax, 41
      call far [1000h]
      call far [1000h]
      mov [1010h], ax
      mov word [1004h], back
      jmp far [1008h]
  back:
      db 0FEh, 0F8h, 0FFh       ; a gate nobody allocated does nothing
      mov ax, 4C00h
      int 21h
  )"));
  // Gate addresses are known only at run time, so the program calls through far pointers in its
  // own segment. The offset goes in the lower word and the segment two bytes above it, the layout
  // CALL FAR and JMP FAR read from memory.
  m.memory().write16(test::kCodeSeg, 0x1000, gate->offset);
  m.memory().write16(test::kCodeSeg, 0x1002, gate->segment);
  m.memory().write16(test::kCodeSeg, 0x1008, jump->offset);
  m.memory().write16(test::kCodeSeg, 0x100A, jump->segment);
  ASSERT_EQ(m.run({0, 1'000'000}), RunEnd::kExited);
  EXPECT_EQ(calls, 2);
  EXPECT_EQ(word_at(m, 0x1010), 43);
}

TEST(MachineGates, AReleasedGateIsAPlainReturnAndItsNumberIsReused) {
  Machine m;
  int calls = 0;
  auto g = m.allocate_gate([&](Cpu&) { ++calls; });
  ASSERT_TRUE(g);
  // The address in g stays in use after the release. The program still calls it and must come back
  // to its exit code without the callback running, as a stale vector in a program would.
  m.release_gate(g->number);
  place(m, assemble("call far [1000h]\n" + std::string(kExit)));
  m.memory().write16(test::kCodeSeg, 0x1000, g->offset);
  m.memory().write16(test::kCodeSeg, 0x1002, g->segment);
  EXPECT_EQ(m.run({0, 100000}), RunEnd::kExited);
  EXPECT_EQ(calls, 0);
  // The next allocation must hand out the freed number again; otherwise repeated allocating and
  // releasing would use up the limited supply.
  auto again = m.allocate_gate([](Cpu&) {});
  ASSERT_TRUE(again);
  EXPECT_EQ(again->number, g->number);
}

TEST(MachineGates, RunOutOfGatesWithoutHarm) {
  Machine m;
  int got = 0;
  while (m.allocate_gate([](Cpu&) {})) ++got;
  // A gate is the byte sequence FE F8 followed by its number, as the other tests write it by hand.
  // One byte of number puts the ceiling at 256.
  EXPECT_GT(got, 200);
  EXPECT_LT(got, 256);  // the machine's own services hold some
}

// Virtual time: one tick per 1000 instructions, counted in the BIOS data
// area by the timer interrupt, and seen by a program's INT 1Ch handler.
TEST(MachineClock, VirtualTicksReachTheCounterAndInt1Ch) {
  Machine m(fast_clock());
  place(m, assemble(R"(
      xor ax, ax
      mov es, ax
      mov word [es:1Ch*4], tick
      mov [es:1Ch*4+2], cs
      mov ax, 40h
      mov es, ax
      mov bx, [es:6Ch]
      add bx, 5
  again:
      cmp bx, [es:6Ch]
      jne again
      mov ax, 4C00h
      int 21h
  tick:
      inc word [cs:1000h]
      iret
  )"));
  uint32_t before = m.bios().ticks();
  ASSERT_EQ(m.run({0, 1'000'000}), RunEnd::kExited);
  // The program adds 5 to the low word of the counter and spins until the two are equal, so it
  // leaves during the fifth tick. Its INT 1Ch handler counts in a word nobody initialises, which
  // relies on a new machine's memory being zero there.
  EXPECT_EQ(m.bios().ticks() - before, 5u);
  EXPECT_EQ(word_at(m, 0x1000), 5);
  // Five ticks of 1000 instructions come to about 5000. The bounds allow one tick either way for
  // where in a tick the program starts and stops.
  EXPECT_GE(m.cpu().executed(), 4000u);
  EXPECT_LE(m.cpu().executed(), 6000u);
}

// A machine with a fast clock on a drive of its own and a process for
// native DOS calls, whose program calls gate `first`, lets two ticks pass,
// calls gate `second` and halts.
struct TwoTickRun {
  // Declared before m, so it is destroyed after it and the folder object outlives the machine that
  // uses it as its drive.
  test::TempDir dir;
  std::unique_ptr<Machine> m;
  TwoTickRun() {
    MachineConfig config = fast_clock();
    config.drive_root = dir.path.string();
    m = std::make_unique<Machine>(config);
    // EXPECT and not ASSERT, because a fatal assertion contains a return statement that a
    // constructor cannot hold. The same goes for run() below, which returns a value.
    EXPECT_NE(m->dos().create_host_process("C:\\T.EXE", {}), 0);
  }
  // The wait adds 2 to the tick counter, so at least one whole tick lies between the callbacks
  // even when the first boundary comes at once. CLI and HLT end the run without a DOS exit call,
  // so callers expect kHung.
  RunEnd run(Gates::Callback first, Gates::Callback second) {
    auto a = m->allocate_gate(std::move(first));
    auto b = m->allocate_gate(std::move(second));
    EXPECT_TRUE(a && b);
    place(*m, assemble(R"(
        call far [1000h]
        mov ax, 40h
        mov es, ax
        mov bx, [es:6Ch]
        add bx, 2
    again:
        cmp bx, [es:6Ch]
        jne again
        call far [1004h]
        cli
        hlt
    )"));
    m->memory().write16(test::kCodeSeg, 0x1000, a->offset);
    m->memory().write16(test::kCodeSeg, 0x1002, a->segment);
    m->memory().write16(test::kCodeSeg, 0x1004, b->offset);
    m->memory().write16(test::kCodeSeg, 0x1006, b->segment);
    return m->run({0, 1'000'000});
  }
};

// What DOS reads ahead of a program lasts no longer than a tick: a file
// that another host program changes is read as it is now.
TEST(MachineClock, ReadAheadLastsNoLongerThanATick) {
  TwoTickRun t;
  test::write_file(t.dir.path / "DATA.TXT", std::string("before"));
  uint16_t h = 0;
  ASSERT_EQ(t.m->dos().open("DATA.TXT", 0, h), DosError::kNone);
  std::string got;
  // Appends what one read of three bytes returned, cut to the count DOS reports. The bar closes
  // each read, so a short or empty one would show in the final string.
  auto read3 = [&] {
    char buf[3];
    uint16_t done = 0;
    t.m->dos().read(h, buf, 3, done);
    got += std::string(buf, done) + "|";
  };
  // The first read takes "bef" and leaves the file position at 3. The file is then overwritten
  // with text of the same length, so the second read must give "ER!"; "ore" would mean that old
  // read-ahead data was still in use.
  ASSERT_EQ(t.run(
                [&](Cpu&) {
                  read3();
                  test::write_file(t.dir.path / "DATA.TXT", std::string("AFTER!"));
                },
                [&](Cpu&) { read3(); }),
            RunEnd::kHung);
  EXPECT_EQ(got, "bef|ER!|");
}

// What DOS holds of a program's writes reaches the host file within a
// tick, and by the end of the run however it ends.
TEST(MachineClock, HeldWritesLastNoLongerThanATickOrTheRun) {
  TwoTickRun t;
  uint16_t h = 0;
  ASSERT_EQ(t.m->dos().create("OUT.TXT", 0, h), DosError::kNone);
  auto put = [&] {  // a byte at a time, as DOS holds such writes
    uint16_t done = 0;
    for (char c : std::string("abcdef")) t.m->dos().write(h, &c, 1, done);
  };
  std::string seen;
  // The second callback reads the host file before it writes again, so what it sees can only have
  // got there during the ticks in between. Its own six bytes are followed directly by CLI and HLT,
  // so they test the flush at the end of the run.
  ASSERT_EQ(t.run([&](Cpu&) { put(); },
                  [&](Cpu&) {
                    seen = test::read_file(t.dir.path / "OUT.TXT");
                    put();
                  }),
            RunEnd::kHung);
  EXPECT_EQ(seen, "abcdef");
  EXPECT_EQ(test::read_file(t.dir.path / "OUT.TXT"), "abcdefabcdef");
}

// Each loop runs 3000 instructions, three ticks' worth, first with the timer masked and then with
// interrupts off. CLI has to follow the unmasking OUT directly, since a longer gap with interrupts
// on would let a tick through.
TEST(MachineClock, MaskedTimerAndDisabledInterruptsStopTheTicks) {
  Machine m(fast_clock());
  place(m, assemble(R"(
      mov al, 01h
      out 21h, al               ; IRQ 0 masked at the controller
      mov cx, 3000
  l1: loop l1
      mov al, 0
      out 21h, al
      cli
      mov cx, 3000
  l2: loop l2
      mov ax, 4C00h
      int 21h
  )"));
  uint32_t before = m.bios().ticks();
  ASSERT_EQ(m.run({0, 1'000'000}), RunEnd::kExited);
  EXPECT_EQ(m.bios().ticks(), before);
}

// Each HLT sleeps until the next timer interrupt, so two of them take exactly two ticks. STI has
// to come first: a halt with interrupts off never wakes and ends the run as kHung.
TEST(MachineClock, HaltWaitsForTheNextTick) {
  Machine m(fast_clock());
  place(m, assemble(R"(
      sti
      hlt
      hlt
      mov ax, 4C00h
      int 21h
  )"));
  uint32_t before = m.bios().ticks();
  ASSERT_EQ(m.run({0, 1'000'000}), RunEnd::kExited);
  EXPECT_EQ(m.bios().ticks() - before, 2u);
}

// A day has 1800B0h ticks, so setting 0018:00AF leaves one to go, and the program waits for the
// high word to fall to zero. The first INT 1Ah read must return 1 in AL, and the second 0, because
// reading clears the midnight flag.
TEST(MachineClock, MidnightWrapsTheCounterAndIsReportedOnce) {
  Machine m(fast_clock());
  place(m, assemble(R"(
      mov ah, 01h
      mov cx, 0018h
      mov dx, 00AFh             ; one tick before midnight
      int 1Ah
      mov ax, 40h
      mov es, ax
  again:
      cmp word [es:6Eh], 0
      jne again
      mov ah, 00h
      int 1Ah
      mov [1000h], al
      mov [1002h], cx
      mov ah, 00h
      int 1Ah
      mov [1001h], al
      mov ax, 4C00h
      int 21h
  )"));
  ASSERT_EQ(m.run({0, 1'000'000}), RunEnd::kExited);
  EXPECT_EQ(m.memory().read8(test::kCodeSeg, 0x1000), 1);
  EXPECT_EQ(m.memory().read8(test::kCodeSeg, 0x1001), 0);
  EXPECT_EQ(word_at(m, 0x1002), 0);
}

TEST(MachineClock, VirtualTimeOfDayFollowsTheTicks) {
  MachineConfig c = fast_clock();
  c.start_time = DateTime{1999, 12, 31, 5, 23, 59, 59, 0};
  Machine m(c);
  EXPECT_EQ(m.now().second, 59);
  // Twenty thousand LOOP instructions make 20 ticks of about 55 ms each. That carries 23:59:59
  // past midnight, from Friday (5) to Saturday (6), and into the new year.
  place(m, assemble("mov cx, 20000\nl: loop l\n" + std::string(kExit)));  // about 1.1 s
  ASSERT_EQ(m.run({0, 1'000'000}), RunEnd::kExited);
  DateTime t = m.now();
  EXPECT_EQ(t.year, 2000);
  EXPECT_EQ(t.month, 1);
  EXPECT_EQ(t.day, 1);
  EXPECT_EQ(t.weekday, 6);
  EXPECT_EQ(t.hour, 0);
  EXPECT_EQ(t.minute, 0);
}

TEST(MachineClock, RealTimeClockFunctionsGiveTheTimeOfDayInBcd) {
  MachineConfig c = fast_clock();
  c.start_time = DateTime{2026, 12, 22, 2, 13, 45, 30, 0};
  Machine m(c);
  place(m, assemble(R"(
      mov ah, 02h
      int 1Ah
      mov [1000h], cx
      mov [1002h], dx
      mov ah, 04h
      int 1Ah
      mov [1004h], cx
      mov [1006h], dx
      mov ax, 4C00h
      int 21h
  )"));
  ASSERT_EQ(m.run({0, 1'000'000}), RunEnd::kExited);
  // BCD puts one decimal digit in each hex digit, so 13:45 reads as 1345h and the year 2026 as
  // 2026h. The seconds, 30h, are in DH; the low byte of that word is not part of the time and is
  // masked off.
  EXPECT_EQ(word_at(m, 0x1000), 0x1345);
  EXPECT_EQ(word_at(m, 0x1002) & 0xFF00, 0x3000);
  EXPECT_EQ(word_at(m, 0x1004), 0x2026);
  EXPECT_EQ(word_at(m, 0x1006), 0x1222);
}

// The program installs no INT 1Bh handler, so the break, sent in the fourth service() call, must
// stop the endless loop with kUserBreak well before the instruction limit.
TEST(MachineBreak, WithoutAHandlerTheRunEnds) {
  Machine m;
  ScriptedFrontEnd fe;
  fe.on_service = [](KeySink& k, int n) {
    if (n == 3) k.ctrl_break();
  };
  m.set_front_end(&fe);
  place(m, assemble("l: jmp l"));
  EXPECT_EQ(m.run({0, 10'000'000}), RunEnd::kUserBreak);
}

TEST(MachineBreak, AHandlerGetsInt1BhAndAZeroKey) {
  Machine m;
  ScriptedFrontEnd fe;
  fe.on_service = [](KeySink& k, int n) {
    if (n == 2) k.ctrl_break();
  };
  m.set_front_end(&fe);
  place(m, assemble(R"(
      mov ah, 05h               ; type-ahead that the break throws away
      mov cx, 1E61h
      int 16h
      xor ax, ax
      mov es, ax
      mov word [es:1Bh*4], brk
      mov [es:1Bh*4+2], cs
  l:  cmp byte [cs:1000h], 0
      je l
      mov ah, 00h
      int 16h
      mov [1002h], ax
      mov ax, 40h
      mov es, ax
      mov al, [es:71h]
      mov ah, 4Ch
      int 21h
  brk:
      mov byte [cs:1000h], 1
      iret
  )"));
  // The expected key word is zero, which untouched memory could also show. Filling the word with
  // FFFFh first proves that the program really stored what INT 16h returned.
  m.memory().write16(test::kCodeSeg, 0x1002, 0xFFFF);
  ASSERT_EQ(m.run({0, 10'000'000}), RunEnd::kExited);
  // The key typed ahead, 1E61h, must be gone and the zero word left by the break read in its
  // place. The exit code carries the BIOS break flag at 40:71h, whose bit 7 must be set.
  EXPECT_EQ(word_at(m, 0x1002), 0x0000);
  EXPECT_EQ(m.exit_code() & 0x80, 0x80);
}

TEST(MachineBreak, ASecondBreakEndsAProgramThatIgnoresTheFirst) {
  Machine m;
  ScriptedFrontEnd fe;
  fe.on_service = [](KeySink& k, int n) {
    // The breaks come in the third and fifth service() calls. The handler returns and the program
    // never asks for a key in between, so the second break ends the run without calling the
    // handler again, and the count stays at 1.
    if (n == 2 || n == 4) k.ctrl_break();
  };
  m.set_front_end(&fe);
  place(m, assemble(R"(
      xor ax, ax
      mov es, ax
      mov word [es:1Bh*4], brk
      mov [es:1Bh*4+2], cs
  l:  jmp l
  brk:
      inc word [cs:1000h]
      iret
  )"));
  EXPECT_EQ(m.run({0, 10'000'000}), RunEnd::kUserBreak);
  EXPECT_EQ(word_at(m, 0x1000), 1);
}

// The environment reads keys and watches the clock from native code between
// runs: nothing there may end or poison the next run.
TEST(MachineRun, BetweenRunsKeysAndTimeStillWork) {
  Machine m(fast_clock());
  uint32_t before = m.bios().ticks();
  // Each idle() call moves the clock on by one tick although no program is running.
  for (int i = 0; i < 3; ++i) m.idle();
  EXPECT_EQ(m.bios().ticks() - before, 3u);
  EXPECT_EQ(m.console_read_key(), -1);  // no front end: no key, no harm
  m.ctrl_break();                       // no program to stop: only the key word
  // Peeking leaves the zero word in the ring, so the program started below receives it through INT
  // 16h. After that run the ring must be empty again, which the last console_read_key() checks.
  EXPECT_EQ(m.console_peek_key(), 0x0000);
  place(m, assemble(R"(
      mov ah, 00h
      int 16h
      mov [1000h], ax
      mov ax, 4C00h
      int 21h
  )"));
  m.memory().write16(test::kCodeSeg, 0x1000, 0xFFFF);
  EXPECT_EQ(m.run({0, 1'000'000}), RunEnd::kExited);
  EXPECT_EQ(word_at(m, 0x1000), 0x0000);
  EXPECT_EQ(m.console_read_key(), -1);
}

TEST(MachineRun, EndsForEachReason) {
  struct Case {
    const char* name;
    std::string code;
    // Host seconds first, then instructions, where zero switches a limit off. The two endless
    // loops each set just one of them, so each limit is seen to work alone.
    RunLimits limits;
    RunEnd end;
  } cases[] = {
      {"halt with interrupts off", "cli\nhlt", {0, 1'000'000}, RunEnd::kHung},
      {"endless loop, instruction limit", "l: jmp l", {0, 100'000}, RunEnd::kTimeout},
      {"endless loop, host time", "l: jmp l", {0.05, 0}, RunEnd::kTimeout},
      {"key wait without a front end", "mov ah, 0\nint 16h\n" + std::string(kExit), {0, 1'000'000},
       RunEnd::kKeysSpent},
      {"DOS key wait without a front end", "mov ah, 1\nint 21h\n" + std::string(kExit),
       {0, 1'000'000}, RunEnd::kKeysSpent},
      {"end", kExit, {0, 1'000'000}, RunEnd::kExited},
      {"stay resident", "mov dx, 0FFFFh\nint 27h\nl: jmp l", {0, 1'000'000}, RunEnd::kExited},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets a new machine, so the way one run ends cannot influence the next. In the
    // resident case the jump after INT 27h would run into the limit if that service ever returned.
    Machine m;
    place(m, assemble(c.code));
    EXPECT_EQ(m.run(c.limits), c.end);
  }
}

TEST(MachineRun, AnUnhandledDivideErrorEndsTheProgram) {
  Machine m;
  place(m, assemble(R"(
      xor cx, cx
      mov ax, 5
      div cl
      mov ax, 4C05h
      int 21h
  )"));
  // DIV by a zero CL raises interrupt 0. Exit code 255 shows that the default handler ended the
  // program, which would otherwise have left with 5, and the first cell of the screen holds the
  // start of its message.
  ASSERT_EQ(m.run({0, 1'000'000}), RunEnd::kExited);
  EXPECT_EQ(m.exit_code(), 255);
  EXPECT_EQ(m.memory().read8(0xB8000), 'D');
}

TEST(MachineRun, HeadlessKeysWaitForTheProgramToAsk) {
  Machine m;
  HeadlessFrontEnd fe({0x2E03});
  m.set_front_end(&fe);
  place(m, assemble(R"(
      mov cx, 0                 ; a long while without asking for keys
  l1: nop
      loop l1
      mov ax, 40h
      mov es, ax
      mov ax, [es:1Ch]
      sub ax, [es:1Ah]
      mov [1000h], ax           ; nothing in the ring yet
      mov ah, 01h
      int 16h
      mov [1002h], ax
      mov ax, 4C00h
      int 21h
  )"));
  // LOOP decrements before it tests, so a CX of 0 makes 65536 rounds, about 131000 instructions
  // with the NOP. The head and tail of the ring must still be equal after that; only the INT 16h
  // call brings the key in.
  ASSERT_EQ(m.run({0, 1'000'000}), RunEnd::kExited);
  EXPECT_EQ(word_at(m, 0x1000), 0);
  EXPECT_EQ(word_at(m, 0x1002), 0x2E03);
}

TEST(MachineRun, HeadlessKeysComeOneAtATimeThenTheScriptIsSpent) {
  Machine m;
  HeadlessFrontEnd fe({0x1E61, 0x3062});
  m.set_front_end(&fe);
  place(m, assemble(R"(
      mov ah, 01h               ; the first key shows up when asked for
      int 16h
      jz bad
      mov ax, 40h
      mov es, ax
      mov ax, [es:1Ch]
      sub ax, [es:1Ah]
      mov [1000h], ax           ; one key in the ring, not both
      mov ah, 00h
      int 16h
      mov [1002h], ax
      mov ah, 00h
      int 16h
      mov [1004h], ax
      mov ah, 00h
      int 16h                   ; nothing more will come
  bad:
      mov ax, 4C01h
      int 21h
  )"));
  // A key takes two bytes in the ring, so a distance of 2 between head and tail means one key,
  // where both would give 4. The third read finds the script empty and ends the run before the
  // exit at bad, which only a failed first look jumps to.
  EXPECT_EQ(m.run({0, 1'000'000}), RunEnd::kKeysSpent);
  EXPECT_EQ(word_at(m, 0x1000), 2);
  EXPECT_EQ(word_at(m, 0x1002), 0x1E61);
  EXPECT_EQ(word_at(m, 0x1004), 0x3062);
}

TEST(MachinePorts, SpeakerRingsOnceWhenItStartsAndNeverBreaks) {
  Machine m;
  ScriptedFrontEnd fe;
  m.set_front_end(&fe);
  place(m, assemble(R"(
      mov al, 0B6h
      out 43h, al
      mov ax, 1000
      out 42h, al
      mov al, ah
      out 42h, al
      in al, 61h
      or al, 3
      out 61h, al
      mov ax, 2000              ; a new divisor while it sounds
      out 42h, al
      mov al, ah
      out 42h, al
      in al, 61h
      and al, 0FCh
      out 61h, al
      in al, 0E0h               ; a port nobody has
      mov [1000h], al
      mov ax, 4C00h
      int 21h
  )"));
  ASSERT_EQ(m.run({0, 1'000'000}), RunEnd::kExited);
  // Setting bits 0 and 1 of port 61h starts the sound and rings the bell once. Loading a new
  // divisor while it sounds, low byte first, must not ring again, yet it is the value 2000 that
  // remains after the sound is turned off.
  EXPECT_EQ(fe.bells, 1);
  EXPECT_FALSE(m.ports().speaker_sounding());
  EXPECT_EQ(m.ports().speaker_divisor(), 2000);
  EXPECT_EQ(m.memory().read8(test::kCodeSeg, 0x1000), 0xFF);
}

// Channel 0 of the timer chip counts down within a tick, so programs can
// time short delays by latching and reading it.
TEST(MachinePorts, TimerChannelZeroCountsDown) {
  Machine m;
  place(m, assemble(R"(
      call count
      mov [1000h], ax
      mov cx, 1000
  l:  loop l
      call count
      mov [1002h], ax
      mov ax, 4C00h
      int 21h
  count:
      mov al, 0                 ; latch channel 0
      out 43h, al
      in al, 40h
      mov ah, al
      in al, 40h
      xchg al, ah
      ret
  )"));
  ASSERT_EQ(m.run({0, 1'000'000}), RunEnd::kExited);
  uint16_t first = word_at(m, 0x1000), second = word_at(m, 0x1002);
  EXPECT_LT(second, first);
  // One instruction is therefore one count, and 1000 LOOPs lower the value by about 1000. The
  // margin of 50 covers the instructions of the call and of the latching.
  EXPECT_NEAR(double(first - second), 1000.0, 50.0);  // 65536 counts a tick, 65536 instructions
}

TEST(MachineBios, EquipmentAndModeFollowTheAdapter) {
  for (bool mono : {false, true}) {
    SCOPED_TRACE(mono ? "mono" : "colour");
    MachineConfig c;
    c.mono = mono;
    Machine m(c);
    place(m, assemble(R"(
        int 11h
        mov [1000h], ax
        int 12h
        mov [1002h], ax
        mov ah, 0Fh
        int 10h
        mov [1004h], ax
        mov ax, 4C00h
        int 21h
    )"));
    ASSERT_EQ(m.run({0, 1'000'000}), RunEnd::kExited);
    // Bits 4 and 5 of the equipment word give the initial video mode: both set for mono, 20h for
    // 80-column colour. INT 10h function 0Fh returns the columns in AH and the mode in AL, so
    // 5003h means 80 columns in mode 3 and 5007h mode 7.
    EXPECT_EQ(word_at(m, 0x1000) & 0x30, mono ? 0x30 : 0x20);
    EXPECT_TRUE(word_at(m, 0x1000) & 0x02);  // the coprocessor is there
    EXPECT_EQ(word_at(m, 0x1002), 640);
    EXPECT_EQ(word_at(m, 0x1004), mono ? 0x5007 : 0x5003);
    EXPECT_EQ(m.screen().mono, mono);
    EXPECT_EQ(m.screen().cells, m.memory().data() + (mono ? 0xB0000 : 0xB8000));
  }
}

}  // namespace
}  // namespace kvn

namespace kvn {
namespace {

// Random code calling every service with whatever is in the registers: the
// machine must end each run (any way) and never crash or hang the host.
TEST(MachineRobustness, RandomProgramsEndWithoutHarm) {
  // One folder serves all rounds, so files that one random program leaves on the drive are there
  // for the later ones to meet.
  test::TempDir drive;
  // The fixed seed makes every execution produce the same 400 programs, so a failing round can be
  // repeated.
  uint32_t seed = 12345;
  auto next = [&] {
    seed = seed * 1103515245 + 12345;
    // The byte is taken from bits 16 to 23 because the low bits of such a generator repeat after
    // very few steps.
    return uint8_t(seed >> 16);
  };
  const uint8_t ints[] = {0x10, 0x11, 0x12, 0x14, 0x15, 0x16, 0x17, 0x1A, 0x20, 0x21, 0x29};
  for (int round = 0; round < 400; ++round) {
    MachineConfig c = fast_clock();
    c.drive_root = drive.str();
    Machine m(c);
    std::vector<uint8_t> code(512);
    for (auto& b : code) b = next();
    // Sprinkle service calls and gates so they are reached often.
    for (int i = 0; i + 4 < int(code.size()); i += 12) {
      // Kind 0 writes MOV AH with a random function number and an INT from the list, kind 1 a gate
      // with a random number, and kind 2 leaves the random bytes alone. With a step of 12 the last
      // patch starts at 504 and stays inside the 512 bytes.
      uint8_t kind = next() % 3;
      if (kind == 0) {
        code[i] = 0xB4, code[i + 1] = next();  // MOV AH, random
        code[i + 2] = 0xCD, code[i + 3] = ints[next() % sizeof ints];
      } else if (kind == 1) {
        code[i] = 0xFE, code[i + 1] = 0xF8, code[i + 2] = next();
      }
    }
    place(m, code);
    // Both limits are set: random code can loop forever, and the host time limit covers a run that
    // spends its time outside counted instructions. How it ends does not matter, only that run()
    // returns.
    RunEnd end = m.run({5.0, 200'000});
    EXPECT_LE(int(end), int(RunEnd::kHung));
  }
}

}  // namespace
}  // namespace kvn
