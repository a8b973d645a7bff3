// The register side of the file and directory calls: paths and buffers come
// from virtual memory, results go to AX and the carry flag.
#include "pc/dos/dos.h"
#include "pc/dos/dos_internal.h"

namespace kvn {

// Takes the call number from AH, gathers arguments from the registers and program memory, and
// passes the work to the handle and path methods of Dos. File data goes through scratch_, so those
// methods see host memory while block copies deal with DS:DX. Results are stored in the registers
// before succeed or fail ends the call. An interrupted console read and a write waiting on a
// critical error return with neither, since the registers then serve other code. AH 44h goes on to
// ioctl, which chooses again by AL.
void Dos::file_function(DosRegs& r) {
  auto done = [&](DosError e) { e == DosError::kNone ? succeed(r) : fail(r, e); };
  // False means the string was too long to be a path; the callers answer that with path not found
  // and never use the text.
  auto path_at = [&](uint16_t seg, uint16_t off, std::string& out) {
    bool too_long = false;
    out = read_asciiz(seg, off, too_long);
    return !too_long;
  };
  std::string path, path2;
  switch (r.ah()) {
    case 0x39: case 0x3A: case 0x3B: case 0x41: {
      if (!path_at(r.ds, r.dx, path)) return fail(r, DosError::kPathNotFound);
      DosError e = r.ah() == 0x39 ? mkdir(path) : r.ah() == 0x3A ? rmdir(path)
                 : r.ah() == 0x3B ? chdir(path) : remove(path);
      return done(e);
    }
    case 0x3C: case 0x3D: case 0x5B: {
      if (!path_at(r.ds, r.dx, path)) return fail(r, DosError::kPathNotFound);
      uint16_t h = 0;
      // Both creating calls go through open_target with read/write access and the attributes in
      // CX. Only 5Bh asks that the name be new; 3Ch empties a file already there.
      DosError e = r.ah() == 0x3D ? open(path, r.al(), h)
                 : open_target(path, true, 2, r.cx, r.ah() == 0x5B, h);
      if (e == DosError::kNone) r.ax = h;
      return done(e);
    }
    case 0x3E:
      return done(close(r.bx));
    case 0x3F: {
      OpenFile* f;
      if (DosError e = handle_file(r.bx, f); e != DosError::kNone) return fail(r, e);
      uint16_t n = 0;
      DosError e;
      // A write-only console handle takes the other branch, where read() refuses it; read_device
      // itself does not look at the mode.
      if (f->device == DosDevice::kCon && (f->mode & 7) != 1) {
        // The console may be interrupted by Ctrl-C, which needs the registers.
        DosRegs before = r;
        e = read_device(*f, scratch_.data(), r.cx, n, &r);
        // A changed CS:IP or an ended program means this call is no longer the one to answer:
        // storing AX, the carry flag or the buffer now would spoil the state of whatever runs
        // next.
        if (r.cs != before.cs || r.ip != before.ip || ended_) return;
      } else {
        e = read(r.bx, scratch_.data(), r.cx, n);
      }
      if (e != DosError::kNone) return fail(r, e);
      // Only the n bytes obtained are copied, so the rest of the program's buffer keeps its
      // contents after a short read.
      mem_.write_block(Memory::linear(r.ds, r.dx), scratch_.data(), n);
      r.ax = n;
      return succeed(r);
    }
    case 0x40: {
      mem_.read_block(Memory::linear(r.ds, r.dx), scratch_.data(), r.cx);
      uint16_t n = 0;
      DosError e = write(r.bx, scratch_.data(), r.cx, n);
      if (e == kCriticalPending) return;  // INT 24h has the registers now
      if (e == DosError::kNone) r.ax = n;
      return done(e);
    }
    case 0x42: {
      uint32_t pos = 0;
      // CX is the high half: CX=FFFFh with DX=FFF0h makes -16, which steps back from the current
      // position or the end.
      DosError e = seek(r.bx, int32_t(uint32_t(r.cx) << 16 | r.dx), r.al(), pos);
      if (e == DosError::kNone) {
        r.ax = uint16_t(pos);
        r.dx = uint16_t(pos >> 16);
      }
      return done(e);
    }
    case 0x43: {
      if (!path_at(r.ds, r.dx, path)) return fail(r, DosError::kPathNotFound);
      if (r.al() == 0) {
        uint16_t a = 0;
        DosError e = get_attributes(path, a);
        if (e == DosError::kNone) r.cx = r.ax = a;
        return done(e);
      }
      if (r.al() == 1) return done(set_attributes(path, r.cx));
      return fail(r, DosError::kInvalidFunction);
    }
    case 0x44:
      return ioctl(r);
    case 0x45: {
      uint16_t h = 0;
      DosError e = duplicate(r.bx, h);
      if (e == DosError::kNone) r.ax = h;
      return done(e);
    }
    case 0x46:
      return done(force_duplicate(r.bx, r.cx));
    case 0x47: {
      std::string dir;
      DosError e = current_directory(r.dl(), dir);
      if (e != DosError::kNone) return fail(r, e);
      // At most 63 characters and the closing zero are stored, 64 bytes in all. The cast keeps the
      // offset inside the segment, so it wraps from FFFFh to 0.
      for (size_t i = 0; i < dir.size() && i < 63; ++i)
        mem_.write8(r.ds, uint16_t(r.si + i), uint8_t(dir[i]));
      mem_.write8(r.ds, uint16_t(r.si + (dir.size() < 63 ? dir.size() : 63)), 0);
      r.ax = 0x0100;
      return succeed(r);
    }
    case 0x4E: case 0x4F: {
      FindData d;
      uint32_t at = Memory::linear(dta_seg_, dta_off_);
      // Loaded before either search call because find_next continues from these bytes; find_first
      // fills them anew once its path has been accepted.
      mem_.read_block(at, d.bytes.data(), uint32_t(d.bytes.size()));
      DosError e;
      if (r.ah() == 0x4E) {
        if (!path_at(r.ds, r.dx, path)) return fail(r, DosError::kPathNotFound);
        e = find_first(path, uint8_t(r.cx), d);
      } else {
        e = find_next(d);
      }
      // The search state is written back even when nothing more matched.
      mem_.write_block(at, d.bytes.data(), uint32_t(d.bytes.size()));
      if (e == DosError::kNone) r.ax = 0;
      return done(e);
    }
    case 0x56: {
      if (!path_at(r.ds, r.dx, path) || !path_at(r.es, r.di, path2))
        return fail(r, DosError::kPathNotFound);
      return done(rename(path, path2));
    }
    case 0x57: {
      if (r.al() == 0) {
        uint16_t t = 0, d = 0;
        DosError e = file_time(r.bx, t, d);
        if (e == DosError::kNone) {
          r.cx = t;
          r.dx = d;
        }
        return done(e);
      }
      if (r.al() == 1) return done(set_file_time(r.bx, r.cx, r.dx));
      return fail(r, DosError::kInvalidFunction);
    }
    case 0x68: case 0x6A: {
      // Commit: what DOS holds of the file goes to the disk now.
      OpenFile* f;
      if (DosError e = handle_file(r.bx, f); e != DosError::kNone) return fail(r, e);
      // This covers the bytes held by other handles on the same file too, and one failed flush is
      // enough to report access denied.
      return flush_writes_of(*f) ? succeed(r) : fail(r, DosError::kAccessDenied);
    }
    case 0x5C: {
      if (r.al() > 1) return fail(r, DosError::kInvalidFunction);
      // Both are 32-bit pairs with the high word first: CX=1, DX=0 is offset 65536.
      uint32_t off = uint32_t(r.cx) << 16 | r.dx, len = uint32_t(r.si) << 16 | r.di;
      return done(lock(r.bx, off, len, r.al() == 0));
    }
  }
}

void Dos::ioctl(DosRegs& r) {
  OpenFile* f = nullptr;
  uint8_t sub = r.al();
  // These subfunctions take a handle in BX, while 08h and 09h take a drive in BL and leave f null.
  // A new case that uses f must be let in here.
  if (sub <= 0x07 || sub == 0x0A) {
    if (DosError e = handle_file(r.bx, f); e != DosError::kNone) return fail(r, e);
  }
  switch (sub) {
    case 0x00: {
      uint16_t info = 0;
      // The result can be ignored: the same handle was checked just above.
      device_info(r.bx, info);
      r.dx = info;
      r.ax = info;
      return succeed(r);
    }
    case 0x01:
      if (f->device == DosDevice::kNone || r.dh() != 0) return fail(r, DosError::kInvalidData);
      // The same bit is reported back by device_info, so a program can read the word, change it
      // and set it again.
      f->raw = (r.dl() & 0x20) != 0;
      return succeed(r);
    case 0x06: {
      bool ready = true;
      if (f->device == DosDevice::kCon) {
        // Input may be waiting in three places: the rest of a line already read, the second half
        // of a key, or the host's key queue.
        ready = !con_line_.empty() || pending_scan_ >= 0 || host_.console_peek_key() >= 0;
      } else if (f->device == DosDevice::kNone) {
        // Seeking to the end is how the size is found, and it also flushes held writes; the
        // pointer must then be put back. If the seek fails, end stays 0 and the file counts as not
        // ready.
        uint32_t pos = f->pos, end = 0;
        seek(r.bx, 0, 2, end);
        f->pos = pos;
        ready = pos < end;
      } else if (f->device == DosDevice::kNul) {
        ready = false;
      }
      r.set_al(ready ? 0xFF : 0x00);
      return succeed(r);
    }
    case 0x07:
      r.set_al(0xFF);
      return succeed(r);
    case 0x08: {
      // Zero is the current drive and other values count from one: BL=3 gives drive index 2.
      uint8_t d = r.bl() == 0 ? drives_.current_drive() : uint8_t(r.bl() - 1);
      if (!drives_.mapped(d)) return fail(r, DosError::kInvalidDrive);
      r.ax = 1;  // fixed disk
      return succeed(r);
    }
    case 0x09: {
      uint8_t d = r.bl() == 0 ? drives_.current_drive() : uint8_t(r.bl() - 1);
      if (!drives_.mapped(d)) return fail(r, DosError::kInvalidDrive);
      r.dx = 0;  // local
      return succeed(r);
    }
    case 0x0A:
      r.dx = 0;
      return succeed(r);
    default:
      return fail(r, DosError::kInvalidFunction);
  }
}

}  // namespace kvn
