// The virtual PC's DOS: INT 21h (and 20h, the default 23h and 24h), the
// memory-block chain, files on the drive mapping, the program loader and
// processes, and a C++ API over the same code for the native environment.
//
// One Dos per virtual PC. Handles belong to the current process: its job
// file table lives in its PSP in virtual memory as under DOS, and points
// into a system file table kept here. Results of the C++ API are DOS error
// codes, exactly what a program would get from INT 21h.
#pragma once
#include <array>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "pc/dos/dos_error.h"
#include "pc/dos/dos_host.h"
#include "pc/dos/dos_regs.h"
#include "pc/dos/drive_map.h"
#include "pc/dos/exe_image.h"
#include "pc/dos/memory_chain.h"
#include "pc/memory.h"

namespace kvn {

class Cpu;

// The 43-byte disk transfer area of find first/next. The first 21 bytes are
// DOS's own search state; the rest is what a program reads.
struct FindData {
  std::array<uint8_t, 43> bytes{};
  uint8_t attribute() const { return bytes[0x15]; }
  uint16_t time() const { return uint16_t(bytes[0x16] | bytes[0x17] << 8); }
  uint16_t date() const { return uint16_t(bytes[0x18] | bytes[0x19] << 8); }
  uint32_t size() const;
  std::string name() const;  // the 13-byte name field up to its zero
};

namespace dos_attr {
constexpr uint8_t kReadOnly = 0x01, kHidden = 0x02, kSystem = 0x04, kVolume = 0x08,
                  kDirectory = 0x10, kArchive = 0x20;
}

class Dos {
 public:
  // `printer_name` is the printer's file, a name in the root of drive C:
  // ("PRINTER.TXT"); empty: a printer that swallows what it is sent.
  Dos(Memory& memory, DosHost& host, const std::string& drive_c_root,
      const std::string& printer_name);
  ~Dos();
  Dos(const Dos&) = delete;
  Dos& operator=(const Dos&) = delete;

  // Further drives (0 = A); false when `host_root` is not a directory.
  bool map_drive(uint8_t drive, const std::string& host_root);
  // False for C: when the root given to the constructor was no directory.
  bool drive_mapped(uint8_t drive) const { return drives_.mapped(drive); }
  const std::string& printer_name() const { return printer_name_; }

  // The chain of memory blocks from `first_free_segment` up to A000h.
  void init_memory(uint16_t first_free_segment);
  MemoryChain& memory_chain() { return chain_; }

  // ---- interrupt entries --------------------------------------------------
  // The machine calls these from its interrupt dispatch (or from the gates of
  // the default vectors). `regs` forms do the same without a processor.
  //
  // Ctrl-C (at console calls, or at every call with BREAK ON) and critical
  // errors (a printer that cannot print) enter the program's INT 23h / INT
  // 24h handler with a frame whose IRET re-executes the INT 21h, as DOS's
  // restart works (a Ctrl-C handler's RETF with the carry set ends the
  // program instead); only calls made straight by an INT 21h instruction can be
  // re-executed, others get "fail". Calls through the `regs` forms never run
  // program code for INT 24h: they get "fail" at once; with SS = 0 (native
  // code's calls) a Ctrl-C just abandons the call instead of entering INT 23h.
  void int20(Cpu& cpu);
  void int21(Cpu& cpu);
  // Default Ctrl-C handler: ends the current process (termination type 1).
  void int23(Cpu& cpu);
  // Default critical-error handler: answers "fail" (AL = 3).
  void int24(Cpu& cpu);
  void int20(DosRegs& r);
  void int21(DosRegs& r);
  void int23(DosRegs& r);
  void int24(DosRegs& r);

  // ---- loader and processes -----------------------------------------------
  struct LoadedProgram {
    uint16_t psp = 0, cs = 0, ip = 0, ss = 0, sp = 0;
  };
  struct LoadResult {
    DosError error = DosError::kNone;
    std::string message;  // one line, when error != kNone
    LoadedProgram program;
    bool ok() const { return error == DosError::kNone; }
  };
  // Loads a program named by a DOS path as the first process (its parent is
  // DOS itself: when it ends, DosHost::program_ended is called).
  LoadResult load_program(const std::string& dos_path, const std::vector<std::string>& args);
  // The same for a program given by host path (a tool's own argument); it is
  // read from the host, and named on drive C: in its environment block.
  LoadResult load_host_program(const std::string& host_path, const std::vector<std::string>& args);
  // Puts the processor at the program's entry with DOS's start registers.
  void enter_program(Cpu& cpu, const LoadedProgram& p) const;
  void enter_program(DosRegs& r, const LoadedProgram& p) const;
  // A process for native code (the environment): PSP, environment block and
  // standard handles, no program image. Returns the PSP segment, 0 when
  // memory is short. The process owns blocks it allocates afterwards.
  uint16_t create_host_process(const std::string& program_name,
                               const std::vector<std::string>& args);
  uint16_t current_psp() const { return psp_; }
  void set_current_psp(uint16_t psp) { psp_ = psp; }
  // The environment given to first processes ("NAME=VALUE" strings).
  void set_environment(std::vector<std::string> vars) { env_vars_ = std::move(vars); }

  // Set once the first process has ended.
  bool ended() const { return ended_; }
  uint8_t exit_code() const { return uint8_t(last_exit_); }
  uint16_t last_exit() const { return last_exit_; }  // as 4Dh: type << 8 | code

  // ---- C++ API: memory ------------------------------------------------------
  // Blocks belong to the current process.
  DosError alloc(uint16_t paragraphs, uint16_t& segment, uint16_t* largest = nullptr);
  DosError resize(uint16_t segment, uint16_t paragraphs, uint16_t* largest = nullptr);
  DosError free(uint16_t segment);
  uint16_t largest_free() const;

  // ---- C++ API: files -------------------------------------------------------
  // Open modes as 3Dh: access in bits 0-2 (0 read, 1 write, 2 both), sharing
  // in bits 4-6, bit 7 no-inherit.
  DosError open(std::string_view path, uint8_t mode, uint16_t& handle);
  DosError create(std::string_view path, uint16_t attributes, uint16_t& handle);
  DosError create_new(std::string_view path, uint16_t attributes, uint16_t& handle);  // 5Bh
  DosError close(uint16_t handle);
  DosError read(uint16_t handle, void* dst, uint16_t count, uint16_t& done);
  // A full disk gives done < count and no error, as DOS does. count 0
  // truncates or extends the file to the current position.
  DosError write(uint16_t handle, const void* src, uint16_t count, uint16_t& done);
  // origin 0 start, 1 current, 2 end.
  DosError seek(uint16_t handle, int32_t offset, uint8_t origin, uint32_t& position);
  DosError duplicate(uint16_t handle, uint16_t& copy);
  DosError force_duplicate(uint16_t handle, uint16_t target);
  DosError device_info(uint16_t handle, uint16_t& info);
  DosError file_time(uint16_t handle, uint16_t& time, uint16_t& date);
  DosError set_file_time(uint16_t handle, uint16_t time, uint16_t date);
  // offset/length of a region; lock true locks, false unlocks.
  DosError lock(uint16_t handle, uint32_t offset, uint32_t length, bool lock);
  DosError remove(std::string_view path);
  // With `replace_existing` (no DOS call has it) a file of the new name is
  // replaced in one step by the host's rename; a directory or a read-only
  // file there is still refused.
  DosError rename(std::string_view from, std::string_view to, bool replace_existing = false);
  DosError get_attributes(std::string_view path, uint16_t& attributes);
  DosError set_attributes(std::string_view path, uint16_t attributes);
  DosError find_first(std::string_view pattern, uint8_t attributes, FindData& dta);
  DosError find_next(FindData& dta);

  // ---- C++ API: drives and directories -------------------------------------
  DosError mkdir(std::string_view path);
  DosError rmdir(std::string_view path);
  DosError chdir(std::string_view path);
  uint8_t current_drive() const;  // 0 = A
  // Selects a drive (0 = A); kInvalidDrive when it is not mapped.
  DosError set_current_drive(uint8_t drive);
  // drive 0 = default, 1 = A; the directory without drive and leading "\".
  DosError current_directory(uint8_t drive, std::string& dir) const;
  // A DOS path as a host path (for messages; every access goes through DOS).
  DosError host_path(std::string_view path, std::string& host) const;
  // The DOS name of a host path inside a mapped drive ("C:\DIR\FILE.BAS").
  bool dos_path_of_host(const std::string& host_path, std::string& dos_path) const;

  // Forgets every byte read ahead of programs' reads, so that the next read
  // sees the host file as it is now, whoever changed it meanwhile.
  void drop_read_ahead();
  // Writes out every byte that programs have written and DOS still holds.
  void flush_writes();

  // The printer; every byte sent to PRN, LPT1, handle 4 or function 05h
  // lands here. False when the printer file cannot take it.
  bool print(uint8_t ch);

 private:
  struct OpenFile;
  struct Process;
  struct SearchDir;

  // INT 21h function groups (dos_int21.cpp and friends).
  void dispatch(DosRegs& r);
  void console_function(DosRegs& r);
  void file_function(DosRegs& r);
  void ioctl(DosRegs& r);
  void fail(DosRegs& r, DosError e);
  void succeed(DosRegs& r);
  std::string read_asciiz(uint16_t seg, uint16_t off, bool& too_long) const;
  bool ctrl_c_pending();
  bool reflect_ctrl_c(DosRegs& r);
  // A device that cannot do what it is asked: the program's INT 24h handler
  // decides (DOS 3 rules: ignore, retry, abort or fail). kNone: carry on as if
  // it had worked; kCriticalPending: the handler is being entered.
  DosError critical_error(uint8_t error_code);
  bool resume_after_critical(DosRegs& r);
  bool resume_after_ctrl_c(DosRegs& r);

  // Console (dos_console.cpp).
  int read_char(bool wait);  // -1 none; extended keys come as 0, then scan
  bool console_char_in(DosRegs& r, bool echo, bool check_break, uint8_t& ch);
  void console_out(uint8_t ch);
  bool buffered_input(DosRegs& r, uint16_t seg, uint16_t off);
  bool read_console_line(DosRegs& r, std::string& line);
  bool edit_line(DosRegs& r, size_t max_chars, std::string& line);
  bool break_requested(DosRegs& r);
  void end_everything();

  // Files (dos_files.cpp).
  DosError handle_file(uint16_t handle, OpenFile*& f, uint8_t* sft_index = nullptr);
  DosError new_handle(uint8_t sft_index, uint16_t& handle);
  int new_sft_entry();
  bool release_sft(uint8_t index);  // false: held bytes were not all written
  DosError open_target(std::string_view path, bool create, uint8_t mode, uint16_t attrs,
                       bool must_not_exist, uint16_t& handle);
  uint32_t jft_address(uint16_t psp) const;
  uint16_t jft_size(uint16_t psp) const;
  DosError read_device(OpenFile& f, void* dst, uint16_t count, uint16_t& done, DosRegs* r);
  DosError write_device(OpenFile& f, const void* src, uint16_t count, uint16_t& done);
  // The host side of reads and writes of files (dos_file_io.cpp).
  DosError read_file(OpenFile& f, uint8_t index, uint8_t* out, uint16_t count, uint16_t& done);
  DosError write_file(OpenFile& f, uint8_t index, const uint8_t* in, uint16_t count,
                      uint16_t& done);
  // A write of no bytes: the file ends at the position.
  DosError cut_file(OpenFile& f);
  // The bytes of `f`'s host file change: no handle may read them from a block.
  void drop_read_ahead_of(const OpenFile& f);
  // Before anything looks at `f`'s host file: what any handle on it holds
  // (except `except`) is written out. False when the host took less.
  bool flush_writes_of(const OpenFile& f, const OpenFile* except = nullptr);
  // The host file was cut or emptied: the space reserved beyond its end, for
  // every handle on it, is gone.
  void file_was_cut(const OpenFile& f);
  // The last use of an entry: what it holds written, its reserved space
  // given back. False when the host took less than all.
  bool let_go(OpenFile& f);

  // Find (dos_find.cpp).
  DosError find_from(FindData& dta);
  DosError match_from(FindData& dta, const std::vector<HostEntry>& entries);
  uint16_t search_dir_id(const DosPath& dir);

  // Processes (dos_process.cpp).
  DosError exec(DosRegs& r);
  void terminate(DosRegs& r, uint8_t code, uint8_t type, bool keep = false,
                 uint16_t keep_paragraphs = 0);
  LoadResult load(const std::vector<uint8_t>& file, const std::string& shown_name,
                  const std::string& dos_name, bool com_allowed, const std::string& tail,
                  uint16_t env_source, uint16_t parent);
  LoadResult load_first(const std::vector<uint8_t>& file, const std::string& shown_name,
                        const std::string& dos_name, bool com_allowed,
                        const std::vector<std::string>& args);
  DosError read_program(std::string_view dos_path, std::vector<uint8_t>& file,
                        std::string& dos_name, bool& com_allowed);
  DosError load_overlay(DosRegs& r, const std::vector<uint8_t>& file, bool com_allowed);
  uint16_t build_environment(uint16_t source_env, const std::string& program, uint16_t owner,
                             DosError& e);
  void build_psp(uint16_t psp, uint16_t top, uint16_t parent, uint16_t env,
                 const std::string& tail);
  void inherit_handles(uint16_t parent, uint16_t child);
  void close_process_handles(uint16_t psp);
  static std::string make_tail(const std::vector<std::string>& args, bool& too_long);

  // Date and time (dos_time.cpp).
  DosHost::DateTime clock() const;
  bool set_date(int year, int month, int day);
  bool set_time(int hour, int minute, int second, int hundredths);

  Memory& mem_;
  DosHost& host_;
  std::string printer_name_;
  HostFd printer_;
  DriveMap drives_;
  MemoryChain chain_;
  std::vector<OpenFile> sft_;
  std::vector<Process> processes_;
  std::vector<SearchDir> search_dirs_;
  std::vector<std::string> env_vars_;
  std::vector<uint8_t> scratch_;
  std::vector<uint8_t> read_ahead_files_;  // system file table entries holding a block
  std::vector<uint8_t> writing_files_;     // entries holding written bytes

  uint16_t psp_ = 0;
  uint16_t dta_seg_ = 0, dta_off_ = 0x80;
  uint16_t last_exit_ = 0;
  bool ended_ = false;
  bool native_call_ = false;  // console read from the C++ API: no INT 23h
  DosRegs* cpu_regs_ = nullptr;
  // The directory a search last listed, kept while nothing on the drives
  // changes, so that find next does not read the directory again each time.
  uint64_t fs_generation_ = 0;
  struct Listing {
    int id = -1;
    uint64_t generation = 0;
    std::vector<HostEntry> entries;
  } listing_;  // the caller's registers during a processor's call
  struct Critical {
    bool active = false;  // INT 24h entered; its IRET re-executes the call
    DosRegs saved;
    int answer = -1;      // the handler's answer for the re-executed call
  } critical_;
  struct CtrlC {
    bool active = false;  // INT 23h entered; its return re-executes the call
    uint16_t cs = 0, ip = 0, sp = 0;
  } ctrl_c_;
  bool break_check_ = false;  // 33h: Ctrl-C checked on every call
  int pending_scan_ = -1;     // second byte of an extended key
  std::string con_line_;      // rest of a console line read through a handle
  unsigned con_column_ = 0;   // DOS's own idea of the console column, for tabs
  uint8_t verify_ = 0;
  int64_t clock_offset_ = 0;  // seconds added to the host's clock by 2Bh/2Dh
};

}  // namespace kvn
