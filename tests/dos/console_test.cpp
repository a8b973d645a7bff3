#include "tests/dos/dos_fixture.h"

namespace kvn::test {
namespace {

class ConsoleTest : public DosTest {
 protected:
  void SetUp() override {
    DosTest::SetUp();
    start_process();
  }
};

TEST_F(ConsoleTest, StringOutputStopsAtTheDollar) {
  put_string(0x10, "Not enough memory\r\n$tail");
  DosRegs r;
  r.dx = 0x10;
  call(0x0900, r);
  EXPECT_EQ(host_.screen, "Not enough memory\r\n");
}

TEST_F(ConsoleTest, TabsExpandToEightColumnStops) {
  put_string(0x10, "ab\tc\r\tdefghijk\tl$");
  DosRegs r;
  r.dx = 0x10;
  call(0x0900, r);
  EXPECT_EQ(host_.screen, "ab      c\r        defghijk        l");
  // When the machine knows the cursor (moved by the BIOS, say), that counts.
  host_.screen.clear();
  host_.column = 3;
  put_string(0x10, "\t|$");
  call(0x0900, r);
  EXPECT_EQ(host_.screen, "     |");
}

TEST_F(ConsoleTest, CharacterInputFunctions) {
  host_.keys = {0x1E61, 0x3B00, 0x1E62, 0x1E63};  // 'a', F1, 'b', 'c'
  EXPECT_EQ(call(0x0100).al(), 'a');  // echoed
  EXPECT_EQ(call(0x0700).al(), 0);    // F1 comes as 0, then its scan code
  EXPECT_EQ(call(0x0800).al(), 0x3B);
  EXPECT_EQ(call(0x0800).al(), 'b');  // not echoed
  EXPECT_EQ(host_.screen, "a");
  DosRegs d;
  d.dx = 0xFF;
  DosRegs got = call(0x0600, d);
  EXPECT_FALSE(got.zero());
  EXPECT_EQ(got.al(), 'c');
  got = call(0x0600, d);
  EXPECT_TRUE(got.zero());  // nothing waiting: no wait either
  EXPECT_EQ(got.al(), 0);
  EXPECT_EQ(call(0x0B00).al(), 0x00);
  host_.type("x");
  EXPECT_EQ(call(0x0B00).al(), 0xFF);
}

TEST_F(ConsoleTest, BufferedInputEditsTheLine) {
  mem_.write8(kBuf, 0x100, 5);  // room for four characters and the CR
  host_.type("ab\bcdefg\r");
  DosRegs r;
  r.dx = 0x100;
  call(0x0A00, r);
  EXPECT_EQ(mem_.read8(kBuf, 0x101), 4);
  EXPECT_EQ(get_string(kBuf, 0x102, 5), "acde\r");
  EXPECT_EQ(host_.screen, "ab\b \bcde\a\a\r");
}

TEST_F(ConsoleTest, CtrlCRunsInt23AndRestartsTheCall) {
  // The program's handler at 2000:0010, the INT 21h instruction at 3000:0050.
  mem_.write16(0x23 * 4, 0x0010);
  mem_.write16(0x23 * 4 + 2, 0x2000);
  mem_.write8(0x3000, 0x50, 0xCD);
  mem_.write8(0x3000, 0x51, 0x21);
  host_.keys = {0x2E03};
  DosRegs r;
  r.ax = 0x0100;
  r.cs = 0x3000;
  r.ip = 0x52;
  r.ss = kBuf;
  r.sp = 0x1000;
  r.flags = 0x0202;
  dos_->int21(r);
  EXPECT_EQ(host_.screen, "^C\r\n");
  EXPECT_EQ(r.cs, 0x2000);
  EXPECT_EQ(r.ip, 0x0010);
  EXPECT_EQ(r.sp, 0x0FFA);
  EXPECT_EQ(mem_.read16(kBuf, 0x0FFA), 0x50);  // IRET goes back to the INT 21h
  EXPECT_EQ(mem_.read16(kBuf, 0x0FFC), 0x3000);
  EXPECT_EQ(mem_.read16(kBuf, 0x0FFE), 0x0202);
  EXPECT_EQ(r.ah(), 0x01);  // the call's registers, for the restart
  // A handler that ends with RETF and the carry set asks for the end.
  DosRegs back = r;
  back.cs = 0x3000;
  back.ip = 0x52;
  back.sp = 0x0FFE;  // IP and CS popped, the flags still there
  back.ax = 0x0100;
  back.set_carry(true);
  dos_->int21(back);
  EXPECT_TRUE(host_.ended);
  EXPECT_EQ(dos_->last_exit(), 0x0100);
  start_process();
  // Native code's calls (no stack) never enter a handler.
  host_.keys = {0x2E03};
  DosRegs native;
  native.ax = 0x0100;
  dos_->int21(native);
  EXPECT_EQ(native.cs, 0);
  EXPECT_EQ(native.ip, 0);
  EXPECT_EQ(mem_.read16(0x0FFF, 0x000E), 0);  // nothing pushed at 0000:FFFE
  // Direct input (07h) takes Ctrl-C as a plain character.
  host_.keys = {0x2E03};
  EXPECT_EQ(call(0x0700).al(), 3);
}

TEST_F(ConsoleTest, DefaultCtrlCHandlerEndsTheProgram) {
  DosRegs r;
  dos_->int23(r);
  EXPECT_TRUE(host_.ended);
  EXPECT_EQ(dos_->last_exit() >> 8, 1);  // ended by Ctrl-C
  DosRegs c;
  c.ax = 0x0100;
  dos_->int24(c);
  EXPECT_EQ(c.al(), 3);  // fail the call
}

TEST_F(ConsoleTest, NoMoreKeysEndsTheRun) {
  call(0x0100);
  EXPECT_TRUE(host_.ended);
  EXPECT_EQ(host_.exit_code, 255);
}

TEST_F(ConsoleTest, PrinterGoesToThePrinterFile) {
  DosRegs r;
  r.dx = 'P';
  call(0x0500, r);
  r.dx = '\n';
  call(0x0500, r);
  EXPECT_EQ(read_host(printer_), "P\n");
}

TEST_F(ConsoleTest, DateAndTime) {
  DosRegs d = call(0x2A00);
  EXPECT_EQ(d.cx, 2024);
  EXPECT_EQ(d.dh(), 2);
  EXPECT_EQ(d.dl(), 28);
  EXPECT_EQ(d.al(), 3);
  DosRegs t = call(0x2C00);
  EXPECT_EQ(t.ch(), 23);
  EXPECT_EQ(t.cl(), 59);
  EXPECT_EQ(t.dh(), 30);
  EXPECT_EQ(t.dl(), 50);
  struct Case { uint16_t year; uint8_t month, day; uint8_t result; };
  for (Case c : {Case{2023, 2, 29, 0xFF}, Case{1979, 1, 1, 0xFF}, Case{2024, 13, 1, 0xFF},
                 Case{2000, 2, 29, 0x00}}) {
    DosRegs s;
    s.cx = c.year;
    s.dx = uint16_t(c.month << 8 | c.day);
    EXPECT_EQ(call(0x2B00, s).al(), c.result) << c.year << "-" << int(c.month);
  }
  d = call(0x2A00);  // the last valid date holds, the time goes on from the host
  EXPECT_EQ(d.cx, 2000);
  EXPECT_EQ(d.dh(), 2);
  EXPECT_EQ(d.dl(), 29);
  EXPECT_EQ(d.al(), 2);  // a Tuesday
  DosRegs s;
  s.cx = 0x0700;
  s.dx = 0;
  EXPECT_EQ(call(0x2D00, s).al(), 0);
  t = call(0x2C00);
  EXPECT_EQ(t.ch(), 7);
  EXPECT_EQ(t.cl(), 0);
  s.cx = 0x1800;
  EXPECT_EQ(call(0x2D00, s).al(), 0xFF);
}

TEST_F(ConsoleTest, VersionVectorsDrivesAndPsp) {
  EXPECT_EQ(call(0x3000).al(), 5);
  DosRegs v;
  v.dx = 0x1234;
  v.ds = 0x5678;
  call(0x2560, v);
  DosRegs g = call(0x3560);
  EXPECT_EQ(g.es, 0x5678);
  EXPECT_EQ(g.bx, 0x1234);
  EXPECT_EQ(call(0x1900).al(), 2);
  DosRegs sel;
  sel.dx = 0;  // A: is not there
  call(0x0E00, sel);
  EXPECT_EQ(call(0x1900).al(), 2);
  EXPECT_EQ(call(0x6200).bx, dos_->current_psp());
  DosRegs dta;
  dta.dx = 0x0777;
  call(0x1A00, dta);
  DosRegs back = call(0x2F00);
  EXPECT_EQ(back.es, kBuf);
  EXPECT_EQ(back.bx, 0x0777);
  DosRegs bad = call(0x7700);
  EXPECT_TRUE(bad.carry());
  EXPECT_EQ(bad.ax, 1);
}

}  // namespace
}  // namespace kvn::test
