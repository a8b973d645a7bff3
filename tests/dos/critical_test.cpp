// A printer that cannot print is a critical error: the program's INT 24h
// handler is entered and its answer decides what the call returns.
#include <cstdlib>

#include "tests/dos/dos_fixture.h"

namespace kvn::test {
namespace {

// Writes "abc" to handle 4 with the handler answering fail, then ignore,
// keeping CF and AX of each; then prints with 05h under "abort".
const char* kProgram = R"(
        cpu     8086
        org     100h
        mov     ax, 2524h
        mov     dx, handler
        int     21h
        mov     byte [answer], 3
        call    print3
        mov     [ax1], ax
        sbb     ax, ax
        mov     [cf1], ax
        mov     byte [answer], 0
        call    print3
        mov     [ax2], ax
        sbb     ax, ax
        mov     [cf2], ax
        mov     byte [answer], 2
        mov     ah, 05h
        mov     dl, 'x'
        int     21h
        mov     ax, 4C01h
        int     21h
print3: mov     ah, 40h
        mov     bx, 4
        mov     cx, 3
        mov     dx, ax1
        int     21h
        ret
handler:
        inc     word [cs:calls]
        mov     [cs:ah_seen], ah
        mov     [cs:di_seen], di
        mov     al, [cs:answer]
        iret
        times   100h - ($ - $$) db 0
ax1     dw      0
cf1     dw      0
ax2     dw      0
cf2     dw      0
calls   dw      0
ah_seen db      0
di_seen dw      0
answer  db      0
)";

TEST_F(DosTest, CriticalErrorAsksTheProgramsHandler) {
  std::filesystem::create_directories(printer_);  // a printer file that cannot be opened
  write_host(root_ / "crit.asm", kProgram);
  std::string cmd = "nasm -f bin -o '" + (drive_ / "CRIT.COM").string() + "' '" +
                    (root_ / "crit.asm").string() + "'";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  Dos::LoadResult res = dos_->load_program("CRIT.COM", {});
  ASSERT_TRUE(res.ok()) << res.message;
  uint16_t psp = res.program.psp;
  Cpu cpu(mem_);
  DosHooks hooks(*dos_);
  cpu.set_hooks(&hooks);
  cpu.reset();
  dos_->enter_program(cpu, res.program);
  cpu.run(100000);
  ASSERT_TRUE(host_.ended);
  EXPECT_EQ(dos_->last_exit(), 0x0200);  // aborted by the handler
  auto word = [&](uint16_t off) { return mem_.read16(psp, uint16_t(0x200 + off)); };
  EXPECT_EQ(word(2), 0xFFFF);  // fail: carry set
  EXPECT_EQ(word(0), 0x1F);
  EXPECT_EQ(word(6), 0);       // ignore: carry clear, all three "written"
  EXPECT_EQ(word(4), 3);
  EXPECT_EQ(word(8), 3);       // the handler was asked three times
  EXPECT_EQ(mem_.read8(psp, 0x20A) & 0x80, 0x80);  // a character device
  EXPECT_EQ(word(11), 0x0A);   // write fault
}

}  // namespace
}  // namespace kvn::test
