// Processes: the loader, the program segment prefix, the environment block,
// exec (4Bh) and termination (00h, 20h, 31h, 4Ch, Ctrl-C).
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "pc/dos/dos.h"
#include "pc/dos/dos_internal.h"

namespace kvn {

namespace {

constexpr uint32_t kMaxEnvironment = 0x8000;
// 704 KiB; read_open_file compares the file size with it before it allocates the buffer.
constexpr uint32_t kMaxFileRead = 0xB0000;  // nothing larger can be loaded anyway

// Cuts after the last backslash or colon, so both "C:\DIR\A.EXE" and "C:A.EXE" give "A.EXE".
std::string base_name(const std::string& dos_name) {
  size_t at = dos_name.find_last_of("\\:");
  return at == std::string::npos ? dos_name : dos_name.substr(at + 1);
}

// Only the name is folded to upper case, so `ext` must be given in upper case and without its dot.
bool extension_is(const std::string& name, const char* ext) {
  std::string up = dos_upper(base_name(name));
  size_t dot = up.rfind('.');
  return dot != std::string::npos && up.substr(dot + 1) == ext;
}

// Reads a whole regular file, already opened (and closed here), at most
// `limit` bytes; false with a reason for anything else: a directory, a
// device, a read error.
DosError read_open_file(int fd, std::vector<uint8_t>& out, size_t limit, std::string& why) {
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    why = "not a file";
    return DosError::kAccessDenied;
  }
  if (uint64_t(st.st_size) > limit) {
    ::close(fd);
    why = "too large to load into memory";
    return DosError::kInsufficientMemory;
  }
  out.assign(size_t(st.st_size), 0);
  size_t got = 0;
  // read may deliver less than asked, so the loop goes on until the buffer is full. An early end
  // of file, when the file shrank after fstat, leaves `got` short and the buffer is cut to it.
  while (got < out.size()) {
    ssize_t n = ::read(fd, out.data() + got, out.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      ::close(fd);
      why = "cannot read the file";
      return DosError::kAccessDenied;
    }
    if (n == 0) break;
    got += size_t(n);
  }
  out.resize(got);
  ::close(fd);
  return DosError::kNone;
}

// The same for a host path (a tool's own argument).
DosError read_host_file(const std::string& path, std::vector<uint8_t>& out, size_t limit,
                        std::string& why) {
  // O_NONBLOCK keeps the open from hanging on a FIFO that has no writer; the regular-file test in
  // read_open_file then refuses it.
  int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    bool missing = errno == ENOENT || errno == ENOTDIR;
    why = missing ? "file not found" : "cannot open the file";
    return missing ? DosError::kFileNotFound : DosError::kAccessDenied;
  }
  return read_open_file(fd, out, limit, why);
}

const char* error_text(DosError e) {
  switch (e) {
    case DosError::kFileNotFound: return "file not found";
    case DosError::kPathNotFound: return "path not found";
    case DosError::kAccessDenied: return "access denied";
    case DosError::kInvalidDrive: return "invalid drive";
    case DosError::kTooManyOpenFiles: return "too many open files";
    case DosError::kInsufficientMemory: return "too large to load into memory";
    default: return "cannot be read";
  }
}

}  // namespace

// Each argument gets a blank in front, so "A" and "BC" give " A BC", five characters. The limit
// comes from the PSP: the text starts at 81h, and 126 characters put the closing carriage return
// at FFh, its last byte.
std::string Dos::make_tail(const std::vector<std::string>& args, bool& too_long) {
  std::string tail;
  for (const std::string& a : args) tail += " " + a;
  too_long = tail.size() > 126;
  return tail;
}

// Builds the variable strings, an empty string, the word 1 and the program's full name in a local
// buffer, then copies it into a newly allocated block. A zero `source_env` takes the variables
// from env_vars_, any other segment is copied from guest memory. Returns 0 on failure with the
// reason in `e`.
uint16_t Dos::build_environment(uint16_t source_env, const std::string& program, uint16_t owner,
                                DosError& e) {
  std::vector<uint8_t> block;
  if (source_env == 0) {
    for (const std::string& v : env_vars_) {
      block.insert(block.end(), v.begin(), v.end());
      block.push_back(0);
    }
  } else {
    // Copy up to the empty string that ends the list.
    uint32_t i = 0;
    for (;; ++i) {
      if (i + 1 >= kMaxEnvironment) {
        e = DosError::kBadEnvironment;
        return 0;
      }
      uint8_t c = mem_.read8(source_env, uint16_t(i));
      // A zero ends the list only at the very start or right after another zero. For "A=1", 0, 0
      // the loop copies four bytes and stops at i = 4; the end mark is added again below.
      if (c == 0 && (i == 0 || mem_.read8(source_env, uint16_t(i - 1)) == 0)) break;
      block.push_back(c);
    }
    if (!block.empty() && block.back() != 0) block.push_back(0);
  }
  if (block.empty()) block.push_back(0);  // an empty list still needs its end
  block.push_back(0);
  block.push_back(1);  // one string follows: the program's own name
  block.push_back(0);
  block.insert(block.end(), program.begin(), program.end());
  block.push_back(0);
  uint16_t seg = 0, largest = 0;
  // Sizes are rounded up to 16-byte paragraphs: 33 bytes take 3. With no owner given the block is
  // held under 8 until the caller knows the new PSP and calls set_owner.
  e = chain_.alloc(uint16_t((block.size() + 15) / 16), owner ? owner : 8, seg, largest);
  if (e != DosError::kNone) return 0;
  mem_.write_block(Memory::linear(seg, 0), block.data(), uint32_t(block.size()));
  return seg;
}

// Fills the 256 bytes at segment `p`, which the caller must have allocated. `top` is the first
// segment after the program's block, and `tail` may hold at most 126 characters. All handles start
// closed, so inherit_handles has to run afterwards.
void Dos::build_psp(uint16_t p, uint16_t top, uint16_t parent, uint16_t env,
                    const std::string& tail) {
  for (uint16_t i = 0; i < 0x100; ++i) mem_.write8(p, i, 0);
  mem_.write8(p, 0, 0xCD);
  mem_.write8(p, 1, 0x20);
  mem_.write16(p, psp::kTop, top);
  // terminate puts these copies back into the interrupt table, which undoes handlers the program
  // installed for itself.
  for (int i = 0; i < 3; ++i) {  // the vectors 22h-24h as they are now
    mem_.write16(p, uint16_t(psp::kTerminate + i * 4), mem_.read16(uint32_t(0x22 + i) * 4));
    mem_.write16(p, uint16_t(psp::kTerminate + i * 4 + 2), mem_.read16(uint32_t(0x22 + i) * 4 + 2));
  }
  mem_.write16(p, psp::kParent, parent);
  for (uint16_t i = 0; i < psp::kJftEntries; ++i) mem_.write8(p, uint16_t(psp::kJft + i), kNoFile);
  mem_.write16(p, psp::kEnvironment, env);
  mem_.write16(p, psp::kJftSize, psp::kJftEntries);
  mem_.write16(p, psp::kJftPointer, psp::kJft);
  mem_.write16(p, psp::kJftPointer + 2, p);
  mem_.write16(p, 0x38, 0xFFFF);
  mem_.write16(p, 0x3A, 0xFFFF);
  mem_.write8(p, 0x50, 0xCD);  // INT 21h; RETF: the far-call entry to DOS
  mem_.write8(p, 0x51, 0x21);
  mem_.write8(p, 0x52, 0xCB);
  for (uint16_t i = 0; i < 11; ++i) {
    mem_.write8(p, uint16_t(0x5D + i), ' ');
    mem_.write8(p, uint16_t(0x6D + i), ' ');
  }
  // The first two arguments as file control blocks, for programs of old.
  size_t start = 0;
  // For the tail " B:X.TXT" the first pass writes drive 2 at 5Ch and the padded name from 5Dh. An
  // argument that is no 8.3 name leaves the blanks written above, though its drive byte is still
  // set.
  for (int n = 0; n < 2; ++n) {
    while (start < tail.size() && tail[start] == ' ') ++start;
    size_t end = tail.find(' ', start);
    if (end == std::string::npos) end = tail.size();
    std::string arg = tail.substr(start, end - start);
    start = end;
    if (arg.empty()) break;
    uint8_t drive = 0;
    if (arg.size() >= 2 && arg[1] == ':') {
      char d = dos_upper(arg.substr(0, 1))[0];
      if (d >= 'A' && d <= 'Z') drive = uint8_t(d - 'A' + 1);
      arg = arg.substr(2);
    }
    FcbName fcb;
    uint16_t at = n == 0 ? 0x5C : 0x6C;
    mem_.write8(p, at, drive);
    if (to_fcb_name(arg, true, fcb))
      for (uint16_t i = 0; i < 11; ++i) mem_.write8(p, uint16_t(at + 1 + i), uint8_t(fcb[i]));
  }
  mem_.write8(p, psp::kTail, uint8_t(tail.size()));
  for (size_t i = 0; i < tail.size(); ++i) mem_.write8(p, uint16_t(0x81 + i), uint8_t(tail[i]));
  mem_.write8(p, uint16_t(0x81 + tail.size()), '\r');
}

// Gives the child its own references to the parent's open files. The child's table must already be
// filled with kNoFile, because entries that are not passed on are simply skipped; the others keep
// their handle numbers.
void Dos::inherit_handles(uint16_t parent, uint16_t child) {
  uint32_t to = jft_address(child);
  if (!parent) {
    // A first process gets the standard five: CON three times, AUX, PRN.
    const uint8_t std_handles[5] = {0, 0, 0, 1, 2};
    for (uint16_t h = 0; h < 5; ++h) {
      mem_.write8(to + h, std_handles[h]);
      sft_[std_handles[h]].refs++;
    }
    return;
  }
  uint32_t from = jft_address(parent);
  uint16_t n = jft_size(parent) < psp::kJftEntries ? jft_size(parent) : psp::kJftEntries;
  for (uint16_t h = 0; h < n; ++h) {
    uint8_t i = mem_.read8(from + h);
    // Bit 7 of the open mode marks a file as private to the process that opened it. Closed handles
    // and numbers with no live entry behind them are left out as well.
    if (i == kNoFile || i >= sft_.size() || sft_[i].refs == 0 || (sft_[i].mode & 0x80)) continue;
    mem_.write8(to + h, i);
    sft_[i].refs++;
  }
}

// Drops one reference for each open handle. An entry shared with another process survives with its
// locks; they are cleared only when the last reference goes.
void Dos::close_process_handles(uint16_t p) {
  uint32_t jft = jft_address(p);
  uint16_t n = jft_size(p);
  for (uint16_t h = 0; h < n; ++h) {
    uint8_t i = mem_.read8(jft + h);
    if (i != kNoFile && i < sft_.size() && sft_[i].refs > 0) {
      if (sft_[i].refs == 1) sft_[i].locks.clear();
      release_sft(i);
    }
    mem_.write8(jft + h, kNoFile);
  }
}

// Turns a file image into a process in memory, but does not make it current: psp_, the DTA and the
// process stack are left to load_first and exec. The file is parsed before anything is allocated,
// and the environment is freed again if the program does not fit, so a refused load holds no
// memory.
Dos::LoadResult Dos::load(const std::vector<uint8_t>& file, const std::string& shown_name,
                          const std::string& dos_name, bool com_allowed, const std::string& tail,
                          uint16_t env_source, uint16_t parent) {
  LoadResult res;
  auto failed = [&](DosError e, const std::string& why) {
    res.error = e;
    res.message = shown_name + ": " + why;
    return res;
  };
  ExeImage img;
  std::string why;
  if (DosError e = parse_executable(file, com_allowed, img, why); e != DosError::kNone)
    return failed(e, why);
  if (!chain_.initialised()) return failed(DosError::kMemoryBlocksDestroyed, "no DOS memory");
  DosError e = DosError::kNone;
  uint16_t env = build_environment(env_source, dos_name, 0, e);
  if (!env) {
    return failed(e, e == DosError::kBadEnvironment ? "bad environment"
                                                   : "not enough memory for the environment");
  }
  uint32_t image_paras = (img.image_size + 15) / 16;
  // All sizes are paragraphs and include 10h for the PSP. A COM image of 1000 bytes is 63
  // paragraphs and needs 16 + 63 + 16 = 95, the last 16 being room for a stack, but it asks for
  // everything. An MZ file with minimum 32 and maximum 64 needs 111 and asks for 143.
  uint32_t need = 0x10 + image_paras + (img.mz ? img.min_alloc : 0x10);
  uint32_t want = img.mz ? 0x10 + image_paras + img.max_alloc : 0xFFFF;
  uint16_t largest = 0;
  // Measured after the environment was allocated, so that the figure is what is really left for
  // the program.
  chain_.largest(largest);
  if (largest < need || need > 0xFFFF) {
    chain_.free(env);
    return failed(DosError::kInsufficientMemory,
                  "not enough memory to load (needs " + std::to_string(need * 16 / 1024) +
                      " KiB, " + std::to_string(uint32_t(largest) * 16 / 1024) + " KiB free)");
  }
  uint16_t size = uint16_t(want < largest ? want : largest);
  uint16_t p = 0;
  chain_.alloc(size, 8, p, largest);
  // Both blocks now belong to the new PSP, which is how free_owned in terminate finds them again.
  chain_.set_owner(p, p);
  chain_.set_owner(env, p);
  std::string name8 = base_name(dos_name);
  name8 = name8.substr(0, name8.find('.')).substr(0, 8);
  chain_.set_name(p, name8.c_str());
  // A process without a parent is entered as its own parent.
  build_psp(p, uint16_t(p + size), parent ? parent : p, env, tail);
  inherit_handles(parent, p);
  uint16_t load_seg = uint16_t(p + 0x10);
  mem_.write_block(Memory::linear(load_seg, 0), file.data() + img.image_offset, img.image_size);
  // Each fixup names a word holding a segment relative to the image start. With load_seg 1234h a
  // stored 0010h becomes 1244h. The image must be in memory first, since the words are changed in
  // place.
  for (const ExeImage::Fixup& f : img.fixups) {
    uint32_t at = Memory::linear(uint16_t(load_seg + f.segment), f.offset);
    mem_.write16(at, uint16_t(mem_.read16(at) + load_seg));
  }
  LoadedProgram& prog = res.program;
  prog.psp = p;
  if (img.mz) {
    prog.cs = uint16_t(load_seg + img.cs);
    prog.ip = img.ip;
    prog.ss = uint16_t(load_seg + img.ss);
    prog.sp = img.sp;
  } else {
    prog.cs = prog.ss = p;
    prog.ip = 0x100;
    // 1000h paragraphs are a full 64 KiB segment, so the stack starts at its top, FFFEh. A smaller
    // block of 800h paragraphs starts at 7FFEh, the last word inside it.
    prog.sp = size >= 0x1000 ? 0xFFFE : uint16_t(size * 16 - 2);
    mem_.write16(p, prog.sp, 0);  // a RET at the end goes to PSP:0000, INT 20h
  }
  return res;
}

// Fetches a program through the DOS drive mapping and reports its full DOS name. Held writes are
// flushed first, so that a program which was just written is read back complete.
DosError Dos::read_program(std::string_view dos_path, std::vector<uint8_t>& file,
                           std::string& dos_name, bool& com_allowed) {
  flush_writes();
  DosPath p;
  if (DosError e = drives_.parse(dos_path, false, p); e != DosError::kNone) return e;
  if (p.parts.empty()) return DosError::kFileNotFound;
  HostTarget t;
  if (DosError e = drives_.resolve(p, t, true); e != DosError::kNone) return e;
  HostFd fd;
  if (DosError e = drives_.open_file(t, DriveMap::Open::kRead, false, fd); e != DosError::kNone)
    return e;
  std::string why;
  // release() gives up the descriptor because read_open_file closes it on every path; keeping it
  // in `fd` would close it twice.
  if (DosError e = read_open_file(fd.release(), file, kMaxFileRead, why); e != DosError::kNone)
    return e;
  dos_name = p.text();
  com_allowed = extension_is(dos_name, "COM");
  return DosError::kNone;
}

// Common end of load_program and load_host_program: loads with the default environment and makes
// the result the current process. It has no parent, so its termination stops the machine.
Dos::LoadResult Dos::load_first(const std::vector<uint8_t>& file, const std::string& shown_name,
                                const std::string& dos_name, bool com_allowed,
                                const std::vector<std::string>& args) {
  bool too_long = false;
  std::string tail = make_tail(args, too_long);
  if (too_long) {
    LoadResult res;
    res.error = DosError::kBadFormat;
    res.message = shown_name + ": command line longer than 126 characters";
    return res;
  }
  LoadResult res = load(file, shown_name, dos_name, com_allowed, tail, 0, 0);
  if (!res.ok()) return res;
  processes_.push_back(Process{res.program.psp, false, DosRegs{}, 0, 0});
  psp_ = res.program.psp;
  dta_seg_ = psp_;
  // The default disk transfer area is PSP:0080h, the same bytes as the command tail, which the
  // first search or read into it overwrites.
  dta_off_ = 0x80;
  ended_ = false;
  return res;
}

Dos::LoadResult Dos::load_program(const std::string& dos_path, const std::vector<std::string>& args) {
  std::vector<uint8_t> file;
  std::string dos_name;
  bool com = false;
  if (DosError e = read_program(dos_path, file, dos_name, com); e != DosError::kNone) {
    LoadResult res;
    res.error = e;
    res.message = dos_path + ": " + error_text(e);
    return res;
  }
  return load_first(file, dos_path, dos_name, com, args);
}

Dos::LoadResult Dos::load_host_program(const std::string& host_path,
                                       const std::vector<std::string>& args) {
  LoadResult res;
  std::vector<uint8_t> file;
  std::string why;
  if (DosError e = read_host_file(host_path, file, kMaxFileRead, why); e != DosError::kNone) {
    res.error = e;
    res.message = host_path + ": " + why;
    return res;
  }
  // A host file outside the mapped drives has no DOS path, so one is made up in the root of C:. A
  // base name that is not valid 8.3, such as "my.long.name", becomes PROGRAM.EXE.
  std::string dos_name;
  if (!dos_path_of_host(host_path, dos_name)) {
    std::string base = host_path.substr(host_path.find_last_of('/') + 1);
    std::string shown = visible_host_name(base);
    dos_name = "C:\\" + (shown.empty() ? std::string("PROGRAM.EXE") : shown);
  }
  return load_first(file, host_path, dos_name, extension_is(host_path, "COM"), args);
}

void Dos::enter_program(DosRegs& r, const LoadedProgram& p) const {
  r = DosRegs{};
  r.ds = r.es = p.psp;
  r.cs = p.cs;
  r.ip = p.ip;
  r.ss = p.ss;
  r.sp = p.sp;
  // Interrupts enabled, plus bit 1, which is always set on x86.
  r.flags = 0x0202;
}

// Makes a process that has only a PSP and an environment, with no image and no entry point. It
// becomes current with the five standard handles. Returns 0 when memory is missing, and shortens
// an over-long tail where load_first would refuse it.
uint16_t Dos::create_host_process(const std::string& program_name,
                                  const std::vector<std::string>& args) {
  if (!chain_.initialised()) return 0;
  bool too_long = false;
  std::string tail = make_tail(args, too_long);
  if (too_long) tail.resize(126);
  DosError e;
  std::string dos_name = program_name;
  uint16_t env = build_environment(0, dos_name, 0, e);
  if (!env) return 0;
  uint16_t p = 0, largest = 0;
  if (chain_.alloc(0x10, 8, p, largest) != DosError::kNone) {
    chain_.free(env);
    return 0;
  }
  chain_.set_owner(p, p);
  chain_.set_owner(env, p);
  build_psp(p, uint16_t(p + 0x10), p, env, tail);
  inherit_handles(0, p);
  processes_.push_back(Process{p, false, DosRegs{}, 0, 0});
  psp_ = p;
  dta_seg_ = p;
  dta_off_ = 0x80;
  ended_ = false;
  return p;
}

// Loads into memory the caller already owns: no block, PSP or environment is made and the current
// process stays the same. The parameter block at ES:BX holds the load segment and then the value
// added to each fixup, which may differ from it.
DosError Dos::load_overlay(DosRegs& r, const std::vector<uint8_t>& file, bool com_allowed) {
  ExeImage img;
  std::string why;
  if (DosError e = parse_executable(file, true, img, why); e != DosError::kNone) return e;
  (void)com_allowed;
  uint16_t load_seg = mem_.read16(r.es, r.bx), factor = mem_.read16(r.es, uint16_t(r.bx + 2));
  mem_.write_block(Memory::linear(load_seg, 0), file.data() + img.image_offset, img.image_size);
  for (const ExeImage::Fixup& f : img.fixups) {
    uint32_t at = Memory::linear(uint16_t(load_seg + f.segment), f.offset);
    mem_.write16(at, uint16_t(mem_.read16(at) + factor));
  }
  return DosError::kNone;
}

// Mode 0 loads and runs, 1 loads only, 3 loads an overlay. When mode 0 succeeds, `r` already holds
// the child's registers, so the dispatcher must not set a result in them.
DosError Dos::exec(DosRegs& r) {
  uint8_t mode = r.al();
  if (mode != 0 && mode != 1 && mode != 3) return DosError::kInvalidFunction;
  bool too_long = false;
  std::string path = read_asciiz(r.ds, r.dx, too_long);
  if (too_long) return DosError::kPathNotFound;
  std::vector<uint8_t> file;
  std::string dos_name;
  bool com = false;
  if (DosError e = read_program(path, file, dos_name, com); e != DosError::kNone)
    return e == DosError::kPathNotFound ? DosError::kFileNotFound : e;  // 4Bh knows no 3
  // DOS goes by the MZ signature alone; a file of any name may be loaded.
  com = true;
  if (mode == 3) {
    DosError e = load_overlay(r, file, com);
    if (e == DosError::kNone) succeed(r);
    return e;
  }
  uint16_t env_seg = mem_.read16(r.es, r.bx);
  uint16_t tail_off = mem_.read16(r.es, uint16_t(r.bx + 2));
  uint16_t tail_seg = mem_.read16(r.es, uint16_t(r.bx + 4));
  uint8_t tail_len = mem_.read8(tail_seg, tail_off);
  // Keeps the carriage return that build_psp appends inside the PSP.
  if (tail_len > 126) tail_len = 126;
  std::string tail;
  for (uint8_t i = 0; i < tail_len; ++i) {
    char c = char(mem_.read8(tail_seg, uint16_t(tail_off + 1 + i)));
    if (c == '\r') break;
    tail += c;
  }
  uint16_t parent = psp_;
  // Segment 0 in the parameter block means a copy of the parent's environment; with no parent
  // either, build_environment uses the default variables.
  uint16_t source = env_seg ? env_seg : (parent ? mem_.read16(parent, psp::kEnvironment) : 0);
  LoadResult res = load(file, path, dos_name, com, tail, source, parent);
  if (!res.ok()) return res.error;
  uint16_t child = res.program.psp;
  // The caller's FCBs, when it gave any.
  for (int n = 0; n < 2; ++n) {
    uint16_t off = mem_.read16(r.es, uint16_t(r.bx + 6 + n * 4));
    uint16_t seg = mem_.read16(r.es, uint16_t(r.bx + 8 + n * 4));
    // FFFF:FFFF and 0000:0000 both mean no FCB was given, and what build_psp took from the tail
    // stays. Otherwise 16 bytes are copied, so the first FCB ends at 6Bh, just before the second.
    if (off == 0xFFFF && seg == 0xFFFF) continue;
    if (off == 0 && seg == 0) continue;
    for (uint16_t i = 0; i < 16; ++i)
      mem_.write8(child, uint16_t((n ? 0x6C : 0x5C) + i), mem_.read8(seg, uint16_t(off + i)));
  }
  // r.cs:r.ip points after the caller's INT 21h. It replaces the vector 22h copy that build_psp
  // stored, and terminate resumes the parent there.
  mem_.write16(child, psp::kTerminate, r.ip);
  mem_.write16(child, psp::kTerminate + 2, r.cs);
  mem_.write16(0x22 * 4, r.ip);
  mem_.write16(0x22 * 4 + 2, r.cs);
  if (parent) {
    // terminate takes the parent's stack from here. This has to come before enter_program, which
    // replaces SS:SP with the child's.
    mem_.write16(parent, psp::kSavedStack, r.sp);
    mem_.write16(parent, psp::kSavedStack + 2, r.ss);
  }
  // The snapshot and the DTA saved with it must be taken before the child's values go in. Carry is
  // cleared in it because the parent will see a 4Bh call that succeeded.
  DosRegs saved = r;
  saved.set_carry(false);
  processes_.push_back(Process{child, parent != 0, saved, dta_seg_, dta_off_});
  psp_ = child;
  dta_seg_ = child;
  dta_off_ = 0x80;
  if (mode == 1) {
    // Load only: the caller starts the child itself from what we tell it.
    mem_.write16(r.es, uint16_t(r.bx + 0x0E), res.program.sp);
    // The child is already the current process, although the caller's registers stay in force.
    mem_.write16(r.es, uint16_t(r.bx + 0x10), res.program.ss);
    mem_.write16(r.es, uint16_t(r.bx + 0x12), res.program.ip);
    mem_.write16(r.es, uint16_t(r.bx + 0x14), res.program.cs);
    succeed(r);
    return DosError::kNone;
  }
  enter_program(r, res.program);
  return DosError::kNone;
}

// Ends the current process and resumes its parent by rewriting `r`, or stops the machine when
// there is none. The return address is read from the PSP before its memory is released, so a value
// the program stored there is honoured.
void Dos::terminate(DosRegs& r, uint8_t code, uint8_t type, bool keep, uint16_t keep_paragraphs) {
  // The type goes in the high byte, as 4Dh reports it: a resident exit with code 5 gives 0305h.
  last_exit_ = uint16_t(type << 8 | code);
  if (processes_.empty()) {
    ended_ = true;
    host_.program_ended(code);
    return;
  }
  Process proc = processes_.back();
  processes_.pop_back();
  uint16_t p = proc.psp;
  uint16_t ret_ip = mem_.read16(p, psp::kTerminate), ret_cs = mem_.read16(p, psp::kTerminate + 2);
  for (int i = 0; i < 3; ++i) {  // the vectors the process may have changed
    mem_.write16(uint32_t(0x22 + i) * 4, mem_.read16(p, uint16_t(psp::kTerminate + i * 4)));
    mem_.write16(uint32_t(0x22 + i) * 4 + 2, mem_.read16(p, uint16_t(psp::kTerminate + i * 4 + 2)));
  }
  if (keep) {
    uint16_t largest = 0;
    // A resident program keeps at least 6 paragraphs, 96 bytes. Its files stay open and its
    // environment stays allocated, since neither is released on this path.
    chain_.resize(p, keep_paragraphs < 6 ? 6 : keep_paragraphs, largest);
  } else {
    close_process_handles(p);
    chain_.free_owned(p);
  }
  pending_scan_ = -1;
  con_line_.clear();
  if (!proc.has_parent) {
    ended_ = true;
    psp_ = 0;
    host_.program_ended(code);
    return;
  }
  uint16_t parent = mem_.read16(p, psp::kParent);
  // The snapshot restores the general registers, then the return address and stack from the PSPs
  // override its CS:IP and SS:SP.
  r = proc.parent_regs;
  r.cs = ret_cs;
  r.ip = ret_ip;
  r.ss = mem_.read16(parent, psp::kSavedStack + 2);
  r.sp = mem_.read16(parent, psp::kSavedStack);
  r.set_carry(false);
  psp_ = parent;
  dta_seg_ = proc.parent_dta_seg;
  dta_off_ = proc.parent_dta_off;
}

}  // namespace kvn
