// A DOS on a scratch directory with a scripted console, for driving INT 21h
// through registers without a processor.
#pragma once
#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "pc/cpu/cpu.h"
#include "pc/dos/dos.h"
#include "pc/memory.h"

namespace kvn::test {

class FakeDosHost : public DosHost {
 public:
  void console_out(uint8_t ch) override { screen += char(ch); }
  int console_read_key() override {
    if (keys.empty()) return -1;
    int k = keys.front();
    keys.pop_front();
    return k;
  }
  int console_peek_key() override { return keys.empty() ? -1 : keys.front(); }
  int console_column() override { return column; }
  void printer_out(uint8_t ch) override { printed += char(ch); }
  DateTime now() override { return clock; }
  void program_ended(uint8_t code) override {
    ended = true;
    exit_code = code;
  }
  void type(const std::string& text) {
    for (char c : text) keys.push_back(uint8_t(c));
  }

  std::deque<int> keys;
  std::string screen, printed;
  DateTime clock{2024, 2, 28, 3, 23, 59, 30, 50};
  bool ended = false;
  int exit_code = -1;
  int column = -1;  // the cursor column, when a test plays the BIOS
};

// INT 20h and 21h of a processor go to the DOS under test.
class DosHooks : public CpuHooks {
 public:
  explicit DosHooks(Dos& dos) : dos_(dos) {}
  bool software_interrupt(Cpu& cpu, uint8_t n) override {
    if (n == 0x21) dos_.int21(cpu);
    else if (n == 0x20) dos_.int20(cpu);
    else return false;
    if (dos_.ended()) cpu.request_stop();
    return true;
  }

 private:
  Dos& dos_;
};

class DosTest : public ::testing::Test {
 protected:
  static constexpr uint16_t kFirstFree = 0x0100;
  static constexpr uint16_t kBuf = 0x9000;  // a segment for test data, inside a block

  void SetUp() override {
    root_ = std::filesystem::temp_directory_path() /
            ("kvn_dos_" + std::to_string(::getpid()) + "_" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(root_);
    std::filesystem::create_directories(root_ / "drive");
    drive_ = root_ / "drive";
    printer_ = drive_ / "PRINTER.TXT";
    dos_ = std::make_unique<Dos>(mem_, host_, drive_.string(), "PRINTER.TXT");
    dos_->init_memory(kFirstFree);
  }
  void TearDown() override {
    dos_.reset();
    std::filesystem::remove_all(root_);
  }

  // A process for the calls to belong to.
  uint16_t start_process() { return dos_->create_host_process("C:\\TEST.EXE", {}); }

  void write_host(const std::filesystem::path& p, const std::string& data) {
    std::filesystem::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << data;
  }
  std::string read_host(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  // Puts an ASCIIZ string at kBuf:off.
  void put_string(uint16_t off, const std::string& s) {
    for (size_t i = 0; i < s.size(); ++i) mem_.write8(kBuf, uint16_t(off + i), uint8_t(s[i]));
    mem_.write8(kBuf, uint16_t(off + s.size()), 0);
  }
  std::string get_string(uint16_t seg, uint16_t off, size_t n) {
    std::string s;
    for (size_t i = 0; i < n; ++i) s += char(mem_.read8(seg, uint16_t(off + i)));
    return s;
  }
  // INT 21h with AH:AL, and DS:DX pointing at a path when one is given.
  DosRegs call(uint16_t ax, DosRegs r = {}) {
    r.ax = ax;
    if (!r.ds) r.ds = kBuf;
    if (!r.ss) {
      r.ss = kBuf;
      r.sp = 0xFFF0;
    }
    dos_->int21(r);
    return r;
  }
  DosRegs call_path(uint16_t ax, const std::string& path, DosRegs r = {}) {
    put_string(0x0000, path);
    r.dx = 0;
    return call(ax, r);
  }

  Memory mem_;
  FakeDosHost host_;
  std::filesystem::path root_, drive_, printer_;
  std::unique_ptr<Dos> dos_;
};

}  // namespace kvn::test
