/*
 * Checks the DOS memory calls 48h, 49h and 4Ah against the block headers in emulated memory. Sizes
 * count paragraphs of 16 bytes, and a header of one paragraph lies just below the segment that a
 * program receives. A request for FFFFh cannot be met, so the tests use it to read the largest
 * free size from BX.
 */
#include "tests/dos/dos_fixture.h"

namespace kvn::test {
namespace {

class MemoryTest : public DosTest {
 protected:
  DosRegs alloc(uint16_t paras) {
    DosRegs r;
    r.bx = paras;
    return call(0x4800, r);
  }
  DosRegs free_block(uint16_t seg) {
    DosRegs r;
    r.es = seg;
    return call(0x4900, r);
  }
  DosRegs resize(uint16_t seg, uint16_t paras) {
    DosRegs r;
    r.es = seg;
    r.bx = paras;
    return call(0x4A00, r);
  }
  // One paragraph goes to the header of the single free block.
  static constexpr uint16_t kAll = 0xA000 - kFirstFree - 1;
};

TEST_F(MemoryTest, AskingForEverythingReportsTheLargestBlock) {
  DosRegs r = alloc(0xFFFF);
  EXPECT_TRUE(r.carry());
  EXPECT_EQ(r.ax, 0x08);
  EXPECT_EQ(r.bx, kAll);
  r = alloc(kAll);
  EXPECT_FALSE(r.carry());
  EXPECT_EQ(r.ax, kFirstFree + 1);
  EXPECT_EQ(alloc(1).bx, 0);
}

TEST_F(MemoryTest, BlocksCarryDosHeadersAndFreedNeighboursMerge) {
  uint16_t a = alloc(0x100).ax, b = alloc(0x200).ax, c = alloc(0x300).ax;
  EXPECT_EQ(b, a + 0x101);
  EXPECT_EQ(c, b + 0x201);
  EXPECT_EQ(mem_.read8(a - 1, 0), 'M');
  EXPECT_EQ(mem_.read16(b - 1, 3), 0x200);
  EXPECT_FALSE(free_block(a).carry());
  EXPECT_FALSE(free_block(b).carry());
  // The two freed blocks serve one request larger than either.
  DosRegs r = alloc(0x250);
  EXPECT_FALSE(r.carry());
  // The freed space is 100h + 200h and the header between them, 301h paragraphs, so 250h fits at
  // a.
  EXPECT_EQ(r.ax, a);
  EXPECT_FALSE(free_block(c).carry());
  EXPECT_FALSE(free_block(a).carry());
  EXPECT_EQ(alloc(0xFFFF).bx, kAll);  // everything whole again
}

TEST_F(MemoryTest, ResizeGrowsIntoFreeSpaceOrSaysHowFar) {
  uint16_t a = alloc(0x100).ax, b = alloc(0x100).ax;
  EXPECT_FALSE(free_block(b).carry());
  EXPECT_FALSE(resize(a, 0x180).carry());
  EXPECT_EQ(mem_.read16(a - 1, 3), 0x180);
  DosRegs r = resize(a, 0xFFFF);
  EXPECT_TRUE(r.carry());
  EXPECT_EQ(r.ax, 0x08);
  EXPECT_EQ(r.bx, kAll);
  EXPECT_EQ(mem_.read16(a - 1, 3), 0x180);  // a refused resize changes nothing
  EXPECT_FALSE(resize(a, 0x10).carry());
  // Block a now takes 10h paragraphs and its header, 11h in all.
  EXPECT_EQ(alloc(0xFFFF).bx, kAll - 0x11);
}

TEST_F(MemoryTest, BadSegmentsAndADestroyedChain) {
  uint16_t a = alloc(0x100).ax;
  // The first segment lies inside a block, and the other two were never handed out.
  for (uint16_t seg : {uint16_t(a + 1), uint16_t(0x1234), uint16_t(0)}) {
    EXPECT_EQ(free_block(seg).ax, 0x09) << seg;
    EXPECT_EQ(resize(seg, 1).ax, 0x09) << seg;
  }
  mem_.write8(a - 1, 0, 'X');  // a program scribbled over the header
  // A damaged chain gives 7, even for a block that was valid before.
  EXPECT_EQ(alloc(1).ax, 0x07);
  EXPECT_EQ(free_block(a).ax, 0x07);
}

TEST_F(MemoryTest, BlocksBelongToTheProcessAndGoWithIt) {
  uint16_t psp = start_process();
  uint16_t seg = 0;
  ASSERT_EQ(dos_->alloc(0x400, seg), DosError::kNone);
  EXPECT_EQ(mem_.read16(seg - 1, 1), psp);
  DosRegs r;
  r.ax = 0x4C03;
  dos_->int21(r);
  EXPECT_TRUE(host_.ended);
  EXPECT_EQ(host_.exit_code, 3);
  EXPECT_EQ(dos_->largest_free(), kAll);
}

}  // namespace
}  // namespace kvn::test
