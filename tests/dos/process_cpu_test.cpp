// Programs on the processor: the Cpu side of the INT 21h entry, and a
// parent that shrinks its memory, runs a child and passes on its exit code.
#include "pc/cpu/cpu.h"
#include "tests/dos/dos_fixture.h"

namespace kvn::test {
namespace {

class ProcessCpuTest : public DosTest {
 protected:
  void put_file(const std::string& name, const std::vector<uint8_t>& bytes) {
    write_host(drive_ / name, std::string(bytes.begin(), bytes.end()));
  }
  void run(const std::string& program) {
    Dos::LoadResult res = dos_->load_program(program, {});
    ASSERT_TRUE(res.ok()) << res.message;
    Cpu cpu(mem_);
    DosHooks hooks(*dos_);
    cpu.set_hooks(&hooks);
    cpu.reset();
    dos_->enter_program(cpu, res.program);
    cpu.run(100000);
  }
};

const std::vector<uint8_t> kChild = {
    0xB4, 0x09, 0xBA, 0x0C, 0x01, 0xCD, 0x21,  // print "child"
    0xB8, 0x05, 0x4C, 0xCD, 0x21,              // exit with code 5
    'c', 'h', 'i', 'l', 'd', '$'};

const std::vector<uint8_t> kParent = {
    0xBB, 0x00, 0x10, 0xB4, 0x4A, 0xCD, 0x21,  // keep 64 KiB of memory
    0x8C, 0x0E, 0x35, 0x01,                    // tail segment := CS
    0xBA, 0x27, 0x01, 0xBB, 0x31, 0x01,        // DS:DX name, ES:BX block
    0xB8, 0x00, 0x4B, 0xCD, 0x21,              // exec
    0x72, 0x0A,                                // failed: exit 63h
    0xB4, 0x4D, 0xCD, 0x21, 0xFE, 0xC0,        // the child's code + 1
    0xB4, 0x4C, 0xCD, 0x21,
    0xB8, 0x63, 0x4C, 0xCD, 0x21,
    'C', 'H', 'I', 'L', 'D', '.', 'C', 'O', 'M', 0,
    0, 0, 0x3F, 0x01, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  // parameter block
    0, 0x0D};                                         // empty command tail

TEST_F(ProcessCpuTest, ProgramPrintsAndExits) {
  put_file("CHILD.COM", kChild);
  run("CHILD.COM");
  EXPECT_EQ(host_.screen, "child");
  EXPECT_TRUE(host_.ended);
  EXPECT_EQ(host_.exit_code, 5);
}

TEST_F(ProcessCpuTest, ParentRunsChildAndPassesOnItsCode) {
  put_file("CHILD.COM", kChild);
  put_file("PARENT.COM", kParent);
  run("PARENT.COM");
  EXPECT_EQ(host_.screen, "child");
  EXPECT_TRUE(host_.ended);
  EXPECT_EQ(host_.exit_code, 6);
  EXPECT_EQ(dos_->largest_free(), 0xA000 - kFirstFree - 1);
}

TEST_F(ProcessCpuTest, ParentWithoutMemoryToSpareGetsAnError) {
  std::vector<uint8_t> greedy = kParent;
  greedy[1] = 0xFF;  // "keep" more than there is: 4Ah fails, the block stays whole
  greedy[2] = 0xFF;
  put_file("CHILD.COM", kChild);
  put_file("GREEDY.COM", greedy);
  run("GREEDY.COM");
  EXPECT_EQ(host_.screen, "");
  EXPECT_EQ(host_.exit_code, 0x63);
}

}  // namespace
}  // namespace kvn::test
