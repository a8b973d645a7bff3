// Handles, the system file table, and the file and directory calls.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "pc/dos/dos.h"
#include "pc/dos/dos_internal.h"
#include "pc/dos/host_errno.h"

namespace kvn {

// Turns a program's handle into an open file in two steps: the handle indexes the table of bytes
// that the PSP points to, and that byte indexes sft_, whose entries hold the position, mode, locks
// and host descriptor. Duplicated handles share one entry, and its refs count decides when the
// host file is closed. Path calls parse a DOS path, resolve it to a host target and then act on it
// through drives_. Calls that may change files or directories raise fs_generation_, which makes
// the directory listing kept for searches stale.
uint32_t Dos::jft_address(uint16_t p) const {
  return Memory::linear(mem_.read16(p, psp::kJftPointer + 2), mem_.read16(p, psp::kJftPointer));
}

uint16_t Dos::jft_size(uint16_t p) const { return mem_.read16(p, psp::kJftSize); }

// Fails when there is no current process, the handle lies outside its table, the slot is free, or
// the byte names no entry in use. On failure f is left unset, so callers must test the result
// before using it.
DosError Dos::handle_file(uint16_t handle, OpenFile*& f, uint8_t* sft_index) {
  if (!psp_ || handle >= jft_size(psp_)) return DosError::kInvalidHandle;
  uint8_t i = mem_.read8(jft_address(psp_) + handle);
  if (i == kNoFile || i >= sft_.size() || sft_[i].refs == 0) return DosError::kInvalidHandle;
  f = &sft_[i];
  if (sft_index) *sft_index = i;
  return DosError::kNone;
}

// Gives out the lowest free handle: with 0 to 4 taken and 5 free, the answer is 5. The reference
// is counted here, so callers must not add one of their own.
DosError Dos::new_handle(uint8_t sft_index, uint16_t& handle) {
  if (!psp_) return DosError::kTooManyOpenFiles;
  uint32_t jft = jft_address(psp_);
  uint16_t n = jft_size(psp_);
  for (uint16_t h = 0; h < n; ++h) {
    if (mem_.read8(jft + h) == kNoFile) {
      mem_.write8(jft + h, sft_index);
      sft_[sft_index].refs++;
      handle = h;
      return DosError::kNone;
    }
  }
  return DosError::kTooManyOpenFiles;
}

// The search begins at 3, so the first three entries are never given to a newly opened file. The
// entry found is not marked as taken until new_handle counts a reference to it.
int Dos::new_sft_entry() {
  for (size_t i = 3; i < sft_.size(); ++i)
    if (sft_[i].refs == 0) return int(i);
  return -1;
}

// Drops one reference and tells whether the held bytes reached the host. The entry is released
// even when they did not.
bool Dos::release_sft(uint8_t index) {
  OpenFile& f = sft_[index];
  if (f.refs > 0) f.refs--;
  // With references left the file is only flushed; the last one also gives back the space reserved
  // for writing.
  bool all = f.refs > 0 ? flush_writes_of(f) : let_go(f);
  if (f.refs == 0) {
    // Both lists hold plain indexes, so this one must go before the slot is used again, or it
    // would stand for the next file opened there.
    std::erase(read_ahead_files_, index);
    std::erase(writing_files_, index);
    if (f.fd >= 0) ::close(f.fd);
    f = OpenFile{};
  }
  return all;
}

// The common path of open, create and create-new. Every test that can fail without touching the
// disk comes first; the entry is built in a local and moved into the table only once the host file
// is open, so an early return leaves the table unchanged.
DosError Dos::open_target(std::string_view path, bool create_it, uint8_t mode, uint16_t attrs,
                          bool must_not_exist, uint16_t& handle) {
  // The mode byte packs two fields: 42h is access 2, read and write, with sharing 4. Creating
  // passes a fixed mode, so only open has them checked.
  uint8_t access = mode & 7, sharing = (mode >> 4) & 7;
  if (!create_it && (access > 2 || sharing > 4)) return DosError::kInvalidAccess;
  if (create_it && (attrs & (dos_attr::kVolume | dos_attr::kDirectory)))
    return DosError::kAccessDenied;
  DosPath p;
  // For create, a name that cannot be parsed counts as a bad path, since a missing file is no
  // error there.
  if (DosError e = drives_.parse(path, false, p); e != DosError::kNone)
    return create_it && e == DosError::kFileNotFound ? DosError::kPathNotFound : e;
  if (p.parts.empty()) return DosError::kAccessDenied;  // the root directory itself
  if (!psp_) return DosError::kTooManyOpenFiles;
  flush_writes();
  // A free handle first: running out must not leave a half-made file behind.
  uint32_t jft = jft_address(psp_);
  bool free_handle = false;
  for (uint16_t h = 0; h < jft_size(psp_) && !free_handle; ++h)
    free_handle = mem_.read8(jft + h) == kNoFile;
  int slot = new_sft_entry();
  if (!free_handle || slot < 0) return DosError::kTooManyOpenFiles;
  OpenFile f;
  f.mode = create_it ? 2 : mode;
  f.drive = p.drive;
  f.dos_name = p.text();
  FcbName fcb;
  to_fcb_name(p.parts.back(), false, fcb);
  // A device name opens the device whatever directory the path gives, and the host is not asked
  // for a file.
  f.device = device_for_name(fcb);
  if (f.device == DosDevice::kNone) {
    using Open = DriveMap::Open;
    Open how = create_it ? (must_not_exist ? Open::kCreateNew : Open::kCreate)
               : access == 0 ? Open::kRead : access == 1 ? Open::kWrite : Open::kReadWrite;
    HostFd fd;
    DosError e = DosError::kFileExists;
    // A name made by someone else between the look and the create is looked
    // up once more, so that create empties it as it would have.
    for (int tries = 0; tries < 2 && e == DosError::kFileExists; ++tries) {
      HostTarget t;
      if (DosError r = drives_.resolve(p, t, !create_it); r != DosError::kNone) return r;
      e = drives_.open_file(t, how, (attrs & dos_attr::kReadOnly) != 0, fd);
      // For create-new the first answer stands: a name already there is the very error it must
      // report.
      if (must_not_exist) break;
    }
    if (e == DosError::kFileExists && !must_not_exist) e = DosError::kAccessDenied;
    if (e != DosError::kNone) return e;
    // A cached listing made before this moment lacks the new file.
    if (create_it) ++fs_generation_;
    struct stat st;
    if (::fstat(fd.get(), &st) == 0) {
      // Device and inode together tell whether two entries are the same host file, even if they
      // were opened by different names; lock() compares them.
      f.dev = st.st_dev;
      f.ino = st.st_ino;
    }
    // From here the entry owns the descriptor, and release_sft closes it.
    f.fd = fd.release();
    f.written = false;
    // Creating empties a file that other handles may have read or written.
    if (create_it) file_was_cut(f);
  }
  // The entry arrives with no references; new_handle makes it count as in use. A free handle was
  // seen above, so this last step finds one.
  sft_[slot] = std::move(f);
  return new_handle(uint8_t(slot), handle);
}

DosError Dos::open(std::string_view path, uint8_t mode, uint16_t& handle) {
  return open_target(path, false, mode, 0, false, handle);
}

DosError Dos::create(std::string_view path, uint16_t attributes, uint16_t& handle) {
  return open_target(path, true, 2, attributes, false, handle);
}

DosError Dos::create_new(std::string_view path, uint16_t attributes, uint16_t& handle) {
  return open_target(path, true, 2, attributes, true, handle);
}

DosError Dos::close(uint16_t handle) {
  OpenFile* f;
  uint8_t i;
  if (DosError e = handle_file(handle, f, &i); e != DosError::kNone) return e;
  // The slot is freed before the entry is released, so the handle is gone whatever the flush
  // reports. This also needs the PSP table as handle_file just read it.
  mem_.write8(jft_address(psp_) + handle, kNoFile);
  // Locks belong to the handle that took them.
  if (f->refs == 1) f->locks.clear();
  // Closing any handle of a file writes out what DOS holds of it (closing a
  // duplicate is the old way to commit a file); bytes the host did not take
  // make the close fail, although the handle is closed.
  return release_sft(i) ? DosError::kNone : DosError::kAccessDenied;
}

// Reads what a device has to offer; an early end is a short count, not an error. r carries the
// program's registers when the call came from one, and is null for calls made by the emulator
// itself.
DosError Dos::read_device(OpenFile& f, void* dst, uint16_t count, uint16_t& done, DosRegs* r) {
  done = 0;
  auto* out = static_cast<uint8_t*>(dst);
  switch (f.device) {
    case DosDevice::kCon: {
      // Raw input is delivered key by key, without line editing, until count is reached or no
      // character can be had.
      if (f.raw) {
        while (done < count) {
          int c = read_char(true);
          if (c < 0) return DosError::kNone;
          out[done++] = uint8_t(c);
        }
        return DosError::kNone;
      }
      // A new line is asked for only when the last one is used up. A line of 20 bytes read 8 at a
      // time gives 8, 8 and 4, and only the fourth read waits for the keyboard.
      if (con_line_.empty()) {
        DosRegs none;
        // Set just for the length of the line read, and cleared straight after so that it cannot
        // colour a later call.
        native_call_ = r == nullptr;
        bool got = read_console_line(r ? *r : none, con_line_);
        native_call_ = false;
        // An abandoned line gives no bytes, and what was typed of it is dropped so that the next
        // read starts afresh.
        if (!got) {
          con_line_.clear();
          return DosError::kNone;
        }
      }
      while (done < count && !con_line_.empty()) {
        out[done++] = uint8_t(con_line_.front());
        con_line_.erase(0, 1);
      }
      return DosError::kNone;
    }
    default:
      return DosError::kNone;  // NUL, AUX and PRN have nothing to read
  }
}

DosError Dos::write_device(OpenFile& f, const void* src, uint16_t count, uint16_t& done) {
  auto* in = static_cast<const uint8_t*>(src);
  switch (f.device) {
    case DosDevice::kCon:
      for (uint16_t i = 0; i < count; ++i) {
        // Raw bytes go straight to the host; the others pass through the console_out of Dos.
        if (f.raw) host_.console_out(in[i]);
        else console_out(in[i]);
      }
      break;
    case DosDevice::kPrn:
      // A printer that cannot take the bytes is a critical error: "fail"
      // reports it, "ignore" carries on as if it had printed.
      for (uint16_t i = 0; i < count; ++i) {
        // Ignoring the error leaves the loop and reports the full count, with the remaining bytes
        // skipped. Any other answer reports the bytes printed before the failure: if the sixth
        // byte fails, done is 5.
        if (!print(in[i])) {
          DosError e = critical_error(0x0A);
          if (e == DosError::kNone) break;
          done = i;
          return e;
        }
      }
      break;
    default:
      break;
  }
  done = count;
  return DosError::kNone;
}

// The entry for callers without registers: a console read passes null for them. A short count,
// even 0 at the end of the file, is success.
DosError Dos::read(uint16_t handle, void* dst, uint16_t count, uint16_t& done) {
  done = 0;
  OpenFile* f;
  uint8_t index;
  if (DosError e = handle_file(handle, f, &index); e != DosError::kNone) return e;
  if ((f->mode & 7) == 1) return DosError::kAccessDenied;
  if (f->device != DosDevice::kNone) return read_device(*f, dst, count, done, nullptr);
  return read_file(*f, index, static_cast<uint8_t*>(dst), count, done);
}

DosError Dos::write(uint16_t handle, const void* src, uint16_t count, uint16_t& done) {
  done = 0;
  OpenFile* f;
  uint8_t index;
  if (DosError e = handle_file(handle, f, &index); e != DosError::kNone) return e;
  if ((f->mode & 7) == 0) return DosError::kAccessDenied;
  if (f->device != DosDevice::kNone) return write_device(*f, src, count, done);
  ++fs_generation_;  // sizes and times change
  // The sum is made in 64 bits, so a position near 4 GB cannot wrap round and pass. Nothing is
  // written, not even the part that would fit, and done stays 0.
  if (uint64_t(f->pos) + count > kMaxFileEnd) return DosError::kNone;  // "disk full"
  // Set before any bytes go out: device_info reports it, and let_go settles the buffers only of
  // entries that have it.
  f->written = true;
  // A write of no bytes sets the file's length to the current position.
  if (count == 0) return cut_file(*f);
  return write_file(*f, index, static_cast<const uint8_t*>(src), count, done);
}

// Moving the pointer does not touch the file's length, so a position past the end is accepted. The
// pointer belongs to the shared entry, and duplicates of the handle move with it.
DosError Dos::seek(uint16_t handle, int32_t offset, uint8_t origin, uint32_t& position) {
  OpenFile* f;
  if (DosError e = handle_file(handle, f); e != DosError::kNone) return e;
  if (origin > 2) return DosError::kInvalidFunction;
  if (f->device != DosDevice::kNone) {
    position = 0;
    return DosError::kNone;
  }
  int64_t base = 0;
  if (origin == 0) {
    // From the start the offset is unsigned, as CX:DX gives it.
    f->pos = uint32_t(offset);
    position = f->pos;
    return DosError::kNone;
  }
  if (origin == 1) base = f->pos;
  // Only these cases ask the host for the size, which must include the bytes still held; other
  // seeks leave the buffers alone.
  if (origin == 2 || base + offset < 0) flush_writes_of(*f);
  if (origin == 2) {
    struct stat st;
    if (::fstat(f->fd, &st) != 0) return DosError::kAccessDenied;
    base = st.st_size;
  }
  // A position before the start of the file cannot be had; the pointer goes
  // to the end instead, with no error, as the DOS our programs are checked
  // against does it.
  int64_t want = base + offset;
  // With the pointer at 10, an offset of -20 gives -10; in a file of 100 bytes the pointer then
  // becomes 100.
  if (want < 0) {
    struct stat st;
    want = ::fstat(f->fd, &st) == 0 ? st.st_size : 0;
  }
  f->pos = uint32_t(want);
  position = f->pos;
  return DosError::kNone;
}

// The copy names the same entry, so position, mode, raw state and locks are shared; new_handle
// counts the extra reference.
DosError Dos::duplicate(uint16_t handle, uint16_t& copy) {
  OpenFile* f;
  uint8_t i;
  if (DosError e = handle_file(handle, f, &i); e != DosError::kNone) return e;
  return new_handle(i, copy);
}

DosError Dos::force_duplicate(uint16_t handle, uint16_t target) {
  OpenFile* f;
  uint8_t i;
  if (DosError e = handle_file(handle, f, &i); e != DosError::kNone) return e;
  if (target >= jft_size(psp_)) return DosError::kInvalidHandle;
  // This must come before the close below, which would otherwise release the very file being
  // duplicated.
  if (target == handle) return DosError::kNone;
  OpenFile* g;
  // An open target is closed first, and a failed flush there does not stop the duplication. If
  // both handles already share an entry, its count goes from 2 to 1 and back to 2, so the entry
  // survives.
  if (handle_file(target, g) == DosError::kNone) close(target);
  mem_.write8(jft_address(psp_) + target, i);
  sft_[i].refs++;
  return DosError::kNone;
}

// Devices get a fixed word with the raw bit added. Files report their drive number, with 40h set
// until something is written: on drive 2 that is 42h at first and 02h afterwards.
DosError Dos::device_info(uint16_t handle, uint16_t& info) {
  OpenFile* f;
  if (DosError e = handle_file(handle, f); e != DosError::kNone) return e;
  uint16_t raw = f->raw ? 0x20 : 0;
  switch (f->device) {
    case DosDevice::kCon: info = uint16_t(0x80D3 | raw); break;
    case DosDevice::kNul: info = uint16_t(0x8084 | raw); break;
    case DosDevice::kPrn: info = uint16_t(0xA8C0 | raw); break;
    case DosDevice::kAux: info = uint16_t(0x80C0 | raw); break;
    case DosDevice::kNone: info = uint16_t(f->drive | (f->written ? 0 : 0x40)); break;
  }
  return DosError::kNone;
}

DosError Dos::file_time(uint16_t handle, uint16_t& time, uint16_t& date) {
  OpenFile* f;
  if (DosError e = handle_file(handle, f); e != DosError::kNone) return e;
  if (f->device != DosDevice::kNone) {
    dos_stamp(std::time(nullptr), time, date);
    return DosError::kNone;
  }
  // Writes still held would change the time when they went out, so they go first.
  flush_writes_of(*f);
  struct stat st;
  if (::fstat(f->fd, &st) != 0) return DosError::kAccessDenied;
  dos_stamp(st.st_mtime, time, date);
  return DosError::kNone;
}

DosError Dos::set_file_time(uint16_t handle, uint16_t time, uint16_t date) {
  OpenFile* f;
  if (DosError e = handle_file(handle, f); e != DosError::kNone) return e;
  if (f->device != DosDevice::kNone) return DosError::kNone;
  // Nothing written later may move the time set: the held bytes go out,
  // and the space reserved is given back, first.
  flush_writes_of(*f);
  // Giving space back changes the file, so it cannot wait for the close: that would replace the
  // time being set here.
  if (f->written) {
    f->behind.give_back(f->fd);
    file_was_cut(*f);
  }
  // The times belong to the data, which another link may share.
  struct stat st;
  if (::fstat(f->fd, &st) != 0 || st.st_nlink > 1) return DosError::kAccessDenied;
  struct timespec ts[2];
  ++fs_generation_;
  // The access time and the modification time both get the DOS time, in whole seconds.
  ts[0].tv_sec = ts[1].tv_sec = host_stamp(time, date);
  ts[0].tv_nsec = ts[1].tv_nsec = 0;
  if (::futimens(f->fd, ts) != 0) return from_errno(errno);
  return DosError::kNone;
}

// Regions are kept in the entry and checked only against other lock requests here; reads and
// writes in this code do not consult them.
DosError Dos::lock(uint16_t handle, uint32_t offset, uint32_t length, bool lock_it) {
  OpenFile* f;
  if (DosError e = handle_file(handle, f); e != DosError::kNone) return e;
  if (f->device != DosDevice::kNone) return DosError::kNone;
  // The end is held in 64 bits: offset FFFFFFFFh with length 1 ends at 100000000h rather than
  // wrapping to 0.
  uint64_t start = offset, end = uint64_t(offset) + length;
  if (!lock_it) {
    for (size_t i = 0; i < f->locks.size(); ++i) {
      // Unlocking needs the exact region that was locked; part of one, or two neighbours joined,
      // is a lock violation.
      if (f->locks[i].start == offset && f->locks[i].length == length) {
        f->locks.erase(f->locks.begin() + long(i));
        return DosError::kNone;
      }
    }
    return DosError::kLockViolation;
  }
  // The entry's own regions are compared too, so locking the same bytes twice through one handle
  // fails.
  for (const OpenFile& g : sft_) {
    if (g.refs == 0 || g.fd < 0 || g.dev != f->dev || g.ino != f->ino) continue;
    for (const OpenFile::Region& reg : g.locks) {
      uint64_t s = reg.start, e = uint64_t(reg.start) + reg.length;
      // Ends are exclusive: 0-10 and 10-20 can both be locked, but 5-15 conflicts with each of
      // them.
      if (start < e && s < end) return DosError::kLockViolation;
    }
  }
  f->locks.push_back({offset, length});
  return DosError::kNone;
}

// Refuses the root, device names and read-only files before the host is asked to delete anything.
DosError Dos::remove(std::string_view path) {
  flush_writes();
  DosPath p;
  if (DosError e = drives_.parse(path, false, p); e != DosError::kNone) return e;
  if (p.parts.empty() || is_device_name(p.parts.back())) return DosError::kAccessDenied;
  HostTarget t;
  if (DosError e = drives_.resolve(p, t, true); e != DosError::kNone) return e;
  if (!t.exists) return DosError::kFileNotFound;
  // Delete looks for files only: a directory of that name is not found.
  if (t.entry.is_dir) return DosError::kFileNotFound;
  if (t.entry.read_only) return DosError::kAccessDenied;
  ++fs_generation_;
  return drives_.remove_file(t);
}

// Works for files and directories within one drive. Both names are checked in full before the host
// is touched, and the source is judged first, so a missing source is reported even if the target
// is taken as well.
DosError Dos::rename(std::string_view from, std::string_view to, bool replace_existing) {
  flush_writes();
  DosPath a, b;
  if (DosError e = drives_.parse(from, false, a); e != DosError::kNone) return e;
  DosError eb = drives_.parse(to, false, b);
  // A target name that DOS cannot hold is a bad path, while the same fault in the source is simply
  // a file not found.
  if (eb != DosError::kNone) return eb == DosError::kFileNotFound ? DosError::kPathNotFound : eb;
  if (a.drive != b.drive) return DosError::kNotSameDevice;
  if (a.parts.empty() || b.parts.empty()) return DosError::kAccessDenied;
  // Devices are in every directory: nothing is renamed from or to one.
  if (is_device_name(a.parts.back()) || is_device_name(b.parts.back()))
    return DosError::kAccessDenied;
  HostTarget ta, tb;
  if (DosError e = drives_.resolve(a, ta, true); e != DosError::kNone) return e;
  if (!ta.exists) return DosError::kFileNotFound;
  if (DosError e = drives_.resolve(b, tb); e != DosError::kNone) return e;
  // Taken (even by the file itself), and never a host entry programs cannot see.
  bool replaceable = replace_existing && tb.exists && !tb.entry.is_dir && !tb.entry.read_only &&
                     !ta.entry.is_dir;
  if (tb.hidden || (tb.exists && !replaceable)) return DosError::kAccessDenied;
  ++fs_generation_;
  // The entry replaced is the one there, whatever the case of its host name.
  return drives_.rename(ta, tb, replaceable ? tb.name : b.parts.back(), replaceable);
}

DosError Dos::get_attributes(std::string_view path, uint16_t& attributes) {
  flush_writes();
  DosPath p;
  if (DosError e = drives_.parse(path, false, p); e != DosError::kNone) return e;
  if (p.parts.empty()) return DosError::kPathNotFound;
  HostTarget t;
  if (DosError e = drives_.resolve(p, t, true); e != DosError::kNone) return e;
  if (!t.exists) return DosError::kFileNotFound;
  // The attributes are made up from what the host entry tells: a read-only file gives archive and
  // read-only together, and other bits are never reported.
  attributes = t.entry.is_dir ? dos_attr::kDirectory : dos_attr::kArchive;
  if (t.entry.read_only) attributes |= dos_attr::kReadOnly;
  return DosError::kNone;
}

// Only the read-only bit has an effect. Volume and directory are refused, and the remaining bits
// are accepted without being kept.
DosError Dos::set_attributes(std::string_view path, uint16_t attributes) {
  flush_writes();
  if (attributes & (dos_attr::kVolume | dos_attr::kDirectory)) return DosError::kAccessDenied;
  DosPath p;
  if (DosError e = drives_.parse(path, false, p); e != DosError::kNone) return e;
  if (p.parts.empty()) return DosError::kPathNotFound;
  HostTarget t;
  if (DosError e = drives_.resolve(p, t, true); e != DosError::kNone) return e;
  if (!t.exists) return DosError::kFileNotFound;
  ++fs_generation_;
  return drives_.set_read_only(t, (attributes & dos_attr::kReadOnly) != 0);
}

DosError Dos::mkdir(std::string_view path) {
  flush_writes();
  DosPath p;
  DosError e = drives_.parse(path, false, p);
  if (e != DosError::kNone) return e == DosError::kFileNotFound ? DosError::kPathNotFound : e;
  if (p.parts.empty() || is_device_name(p.parts.back())) return DosError::kAccessDenied;
  HostTarget t;
  if (DosError r = drives_.resolve(p, t); r != DosError::kNone) return r;
  ++fs_generation_;
  // A name already taken is not tested for here; the result of make_dir decides.
  return drives_.make_dir(t);
}

DosError Dos::rmdir(std::string_view path) {
  flush_writes();
  DosPath p;
  DosError e = drives_.parse(path, false, p);
  if (e != DosError::kNone) return e == DosError::kFileNotFound ? DosError::kPathNotFound : e;
  if (p.parts.empty()) return DosError::kAccessDenied;
  HostTarget t;
  if (DosError r = drives_.resolve(p, t, true); r != DosError::kNone) return r;
  if (!t.exists || !t.entry.is_dir) return DosError::kPathNotFound;
  const std::vector<std::string>& cwd = drives_.cwd(p.drive);
  // A directory is in use when its path begins the drive's current one: with A\B\C current, A and
  // A\B cannot be removed either. The size test keeps the comparison from running past the end of
  // a shorter cwd.
  if (cwd.size() >= p.parts.size() && std::equal(p.parts.begin(), p.parts.end(), cwd.begin()))
    return DosError::kRemoveCurrentDirectory;
  ++fs_generation_;
  return drives_.remove_dir(t);
}

// Changes the current directory of the drive named in the path, without making that drive current.
// The directory must resolve on the host and its text must fit before anything is stored, so a
// failure leaves the old one in place.
DosError Dos::chdir(std::string_view path) {
  DosPath p;
  DosError e = drives_.parse(path, false, p);
  if (e != DosError::kNone) return e == DosError::kFileNotFound ? DosError::kPathNotFound : e;
  HostDirs host;
  if (DosError r = drives_.resolve_dir(p.drive, p.parts, host); r != DosError::kNone) return r;
  if (p.dir_text().size() > 63) return DosError::kPathNotFound;  // 47h has 64 bytes for it
  drives_.set_cwd(p.drive, p.parts);
  return DosError::kNone;
}

}  // namespace kvn
