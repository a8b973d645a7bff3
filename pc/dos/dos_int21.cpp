// INT 21h: the function dispatcher and the calls that need no file system.
#include <sys/statvfs.h>

#include "pc/dos/dos.h"
#include "pc/dos/dos_internal.h"

namespace kvn {

namespace {

constexpr size_t kMaxPathText = 128;

uint32_t vector_address(uint8_t n) { return uint32_t(n) * 4; }

}  // namespace

void Dos::fail(DosRegs& r, DosError e) {
  r.ax = uint16_t(e);
  r.set_carry(true);
}

void Dos::succeed(DosRegs& r) { r.set_carry(false); }

std::string Dos::read_asciiz(uint16_t seg, uint16_t off, bool& too_long) const {
  std::string s;
  too_long = false;
  for (size_t i = 0;; ++i) {
    uint8_t c = mem_.read8(seg, uint16_t(off + i));
    if (!c) return s;
    if (i == kMaxPathText) {
      too_long = true;
      return s;
    }
    s += char(c);
  }
}

// DOS lets INT 23h run and restarts the interrupted call when it returns:
// the call is rewound so that the handler's IRET executes it again.
bool Dos::reflect_ctrl_c(DosRegs& r) {
  // Native code has no handler to run: its call is simply abandoned.
  if (native_call_ || (cpu_regs_ != &r && r.ss == 0)) return true;
  uint32_t vec = vector_address(0x23);
  uint16_t off = mem_.read16(vec), seg = mem_.read16(vec + 2);
  if (seg == 0 && off == 0) {
    terminate(r, 0, 1);  // no handler at all: DOS's default ends the program
    return true;
  }
  // A call that came through a chaining handler (PUSHF, CALL FAR) cannot be
  // rewound: the handler's IRET then returns to that handler unserved.
  uint16_t ip = r.ip;
  if (mem_.read8(r.cs, uint16_t(ip - 2)) == 0xCD && mem_.read8(r.cs, uint16_t(ip - 1)) == 0x21)
    ip = uint16_t(ip - 2);
  if (ip != r.ip) ctrl_c_ = CtrlC{true, r.cs, r.ip, r.sp};
  auto push = [&](uint16_t v) {
    r.sp = uint16_t(r.sp - 2);
    mem_.write16(r.ss, r.sp, v);
  };
  push(r.flags);
  push(r.cs);
  push(ip);
  r.flags = uint16_t(r.flags & ~0x0300);  // IF and TF off, as INT does
  r.cs = seg;
  r.ip = off;
  return true;
}

void Dos::int20(DosRegs& r) {
  if (!ended_) terminate(r, 0, 0);
}

void Dos::int23(DosRegs& r) {
  if (!ended_) terminate(r, 0, 1);
}

void Dos::int24(DosRegs& r) { r.set_al(3); }

DosError Dos::critical_error(uint8_t error_code) {
  if (critical_.answer >= 0) {
    int answer = critical_.answer;  // the handler has spoken for this call
    critical_.answer = -1;
    return answer == 0 ? DosError::kNone : DosError::kGeneralFailure;
  }
  DosRegs* rp = cpu_regs_;
  uint32_t vec = vector_address(0x24);
  uint16_t off = mem_.read16(vec), seg = mem_.read16(vec + 2);
  // Without a processor, a handler or a call to re-execute, the answer is "fail".
  if (!rp || (seg == 0 && off == 0)) return DosError::kGeneralFailure;
  DosRegs& r = *rp;
  if (mem_.read8(r.cs, uint16_t(r.ip - 2)) != 0xCD || mem_.read8(r.cs, uint16_t(r.ip - 1)) != 0x21)
    return DosError::kGeneralFailure;
  critical_.active = true;
  critical_.saved = r;
  auto push = [&](uint16_t v) {
    r.sp = uint16_t(r.sp - 2);
    mem_.write16(r.ss, r.sp, v);
  };
  push(r.flags);
  push(r.cs);
  push(uint16_t(r.ip - 2));
  r.flags = uint16_t(r.flags & ~0x0300);
  r.ax = 0xB800;  // character device; ignore, retry and fail allowed
  r.di = error_code;
  r.bp = 0;
  r.si = 0;
  r.cs = seg;
  r.ip = off;
  return kCriticalPending;
}

// The handler's IRET re-executes the interrupted call with its answer in AL.
bool Dos::resume_after_critical(DosRegs& r) {
  if (!critical_.active) return false;
  critical_.active = false;
  const DosRegs& s = critical_.saved;
  if (r.cs != s.cs || r.ip != s.ip) return false;  // the handler went elsewhere
  uint8_t answer = r.al();
  uint16_t sp = r.sp;
  r = s;
  r.sp = sp;
  if (answer == 2) {
    terminate(r, 0, 2);
    return true;
  }
  if (answer != 1) critical_.answer = answer == 0 ? 0 : 3;  // retry asks the handler again
  dispatch(r);
  critical_.answer = -1;
  return true;
}

// A Ctrl-C handler that returned with RETF left the flags on the stack; with
// the carry set it asks DOS to end the program, else the call goes on.
bool Dos::resume_after_ctrl_c(DosRegs& r) {
  if (!ctrl_c_.active) return false;
  ctrl_c_.active = false;
  if (r.cs != ctrl_c_.cs || r.ip != ctrl_c_.ip || r.sp != uint16_t(ctrl_c_.sp - 2)) return false;
  r.sp = ctrl_c_.sp;
  if (!r.carry()) return false;
  terminate(r, 0, 1);
  return true;
}

void Dos::int21(DosRegs& r) {
  if (ended_) return;
  if (resume_after_ctrl_c(r)) return;
  if (resume_after_critical(r)) return;
  uint8_t ah = r.ah();
  // With BREAK ON every call looks for Ctrl-C, not only the console ones.
  if (break_check_ && ah > 0x0C && ah != 0x33 && ah != 0x4C && ctrl_c_pending()) {
    console_out('^');
    console_out('C');
    console_out('\r');
    console_out('\n');
    reflect_ctrl_c(r);
    return;
  }
  dispatch(r);
}

void Dos::dispatch(DosRegs& r) {
  uint8_t ah = r.ah();
  switch (ah) {
    case 0x00:
      terminate(r, 0, 0);
      return;
    case 0x01: case 0x02: case 0x03: case 0x04: case 0x05: case 0x06: case 0x07:
    case 0x08: case 0x09: case 0x0A: case 0x0B: case 0x0C:
      console_function(r);
      return;
    case 0x0D:  // disk reset: what DOS holds goes to the disk
      flush_writes();
      return;
    case 0x0E: {
      set_current_drive(r.dl());
      uint8_t last = 5;
      for (uint8_t d = 0; d < DriveMap::kDrives; ++d)
        if (drives_.mapped(d) && d + 1 > last) last = uint8_t(d + 1);
      r.set_al(last);
      return;
    }
    case 0x19:
      r.set_al(drives_.current_drive());
      return;
    case 0x1A:
      dta_seg_ = r.ds;
      dta_off_ = r.dx;
      return;
    case 0x25:
      mem_.write16(vector_address(r.al()), r.dx);
      mem_.write16(vector_address(r.al()) + 2, r.ds);
      return;
    case 0x2A: {
      DosHost::DateTime t = clock();
      r.cx = uint16_t(t.year);
      r.set_dh(uint8_t(t.month));
      r.set_dl(uint8_t(t.day));
      r.set_al(uint8_t(t.weekday));
      return;
    }
    case 0x2B:
      r.set_al(set_date(r.cx, r.dh(), r.dl()) ? 0x00 : 0xFF);
      return;
    case 0x2C: {
      DosHost::DateTime t = clock();
      r.set_ch(uint8_t(t.hour));
      r.set_cl(uint8_t(t.minute));
      r.set_dh(uint8_t(t.second));
      r.set_dl(uint8_t(t.hundredths));
      return;
    }
    case 0x2D:
      r.set_al(set_time(r.ch(), r.cl(), r.dh(), r.dl()) ? 0x00 : 0xFF);
      return;
    case 0x2E:
      verify_ = r.al() & 1;
      return;
    case 0x2F:
      r.es = dta_seg_;
      r.bx = dta_off_;
      return;
    case 0x30:
      r.ax = 0x0005;  // 5.00
      r.bx = 0xFF00;
      r.cx = 0;
      return;
    case 0x31:
      terminate(r, r.al(), 3, true, r.dx);
      return;
    case 0x33:
      switch (r.al()) {
        case 0x00: r.set_dl(break_check_ ? 1 : 0); break;
        case 0x01: break_check_ = r.dl() != 0; break;
        case 0x05: r.set_dl(3); break;  // booted from C:
        default: r.set_al(0xFF); break;
      }
      return;
    case 0x35:
      r.bx = mem_.read16(vector_address(r.al()));
      r.es = mem_.read16(vector_address(r.al()) + 2);
      return;
    case 0x36: {
      flush_writes();
      uint8_t d = r.dl() == 0 ? drives_.current_drive() : uint8_t(r.dl() - 1);
      struct statvfs sv;
      if (!drives_.mapped(d) || ::fstatvfs(drives_.root_fd(d), &sv) != 0) {
        r.ax = 0xFFFF;
        return;
      }
      // Reported as 32 KiB clusters, capped where a 16-bit count ends.
      uint64_t cluster = 32768;
      uint64_t free_c = uint64_t(sv.f_bavail) * sv.f_frsize / cluster;
      uint64_t total_c = uint64_t(sv.f_blocks) * sv.f_frsize / cluster;
      r.ax = 64;
      r.cx = 512;
      r.bx = uint16_t(free_c > 0xFFFF ? 0xFFFF : free_c);
      r.dx = uint16_t(total_c > 0xFFFF ? 0xFFFF : total_c);
      return;
    }
    case 0x37:
      if (r.al() == 0) r.set_dl('/');
      r.set_al(0);
      return;
    case 0x39: case 0x3A: case 0x3B: case 0x3C: case 0x3D: case 0x3E: case 0x3F:
    case 0x40: case 0x41: case 0x42: case 0x43: case 0x44: case 0x45: case 0x46:
    case 0x47: case 0x4E: case 0x4F: case 0x56: case 0x57: case 0x5B: case 0x5C:
    case 0x68: case 0x6A:
      file_function(r);
      return;
    case 0x48: {
      uint16_t seg = 0, largest = 0;
      DosError e = alloc(r.bx, seg, &largest);
      if (e != DosError::kNone) {
        r.bx = largest;
        return fail(r, e);
      }
      r.ax = seg;
      return succeed(r);
    }
    case 0x49: {
      DosError e = free(r.es);
      return e == DosError::kNone ? succeed(r) : fail(r, e);
    }
    case 0x4A: {
      uint16_t largest = 0;
      DosError e = resize(r.es, r.bx, &largest);
      if (e != DosError::kNone) {
        r.bx = largest;
        return fail(r, e);
      }
      return succeed(r);
    }
    case 0x4B: {
      DosError e = exec(r);
      if (e != DosError::kNone) fail(r, e);
      return;
    }
    case 0x4C:
      terminate(r, r.al(), 0);
      return;
    case 0x4D:
      r.ax = last_exit_;
      return succeed(r);
    case 0x50:
      psp_ = r.bx;
      return;
    case 0x51: case 0x62:
      r.bx = psp_;
      return;
    case 0x54:
      r.set_al(verify_);
      return;
    case 0x58:
      if (r.al() == 0) {
        r.ax = 0;  // first fit
        return succeed(r);
      }
      if (r.al() == 1) return succeed(r);
      return fail(r, DosError::kInvalidFunction);
    default:
      if (ah < 0x30) {
        r.set_al(0);  // the old calls report "not supported" in AL only
        return;
      }
      fail(r, DosError::kInvalidFunction);
      return;
  }
}

}  // namespace kvn
