// The host side of file reads and writes: blocks read ahead, writes held
// behind, and the rules that keep every handle on a file seeing the same
// bytes in the order programs wrote them.
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "pc/dos/dos.h"
#include "pc/dos/dos_internal.h"
#include "pc/dos/host_errno.h"

namespace kvn {

namespace {

// Moves bytes between open files and the host, with a read-ahead block and a write-behind buffer
// in each system file table entry. Two index lists, read_ahead_files_ and writing_files_, name the
// entries that may hold such data, each at most once, so a flush or drop need not search the whole
// table. Reads first flush writes held for the same file; writes first drop its read-ahead and
// flush what other entries hold. Cutting or releasing a file settles its buffers in the same way.
void note(std::vector<uint8_t>& list, uint8_t index) {
  if (std::find(list.begin(), list.end(), index) == list.end()) list.push_back(index);
}

}  // namespace

DosError Dos::read_file(OpenFile& f, uint8_t index, uint8_t* out, uint16_t count,
                        uint16_t& done) {
  flush_writes_of(f);
  bool by_blocks = f.ahead.worth_a_block(f.pos, count);
  DosError error = DosError::kNone;
  while (done < count) {
    uint32_t at = f.pos + done;
    // Bytes in the block are served first. After a fill the loop comes round and takes from here,
    // which is why a filled block does not itself advance done.
    if (uint32_t n = f.ahead.take(at, out + done, count - done)) {
      done = uint16_t(done + n);
      continue;
    }
    ssize_t n = by_blocks ? f.ahead.fill(f.fd, at) : ::pread(f.fd, out + done, count - done, off_t(at));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      // An error after some bytes were read becomes a short count: 100 of 300 bytes read, then a
      // failure, returns 100 with no error.
      if (!done) error = DosError::kAccessDenied;
      break;
    }
    if (n == 0) break;
    if (!by_blocks) done = uint16_t(done + n);
  }
  if (f.ahead.holds_data()) note(read_ahead_files_, index);
  if (error != DosError::kNone) return error;
  f.pos += done;
  f.ahead.read_up_to(f.pos);
  return DosError::kNone;
}

DosError Dos::write_file(OpenFile& f, uint8_t index, const uint8_t* in, uint16_t count,
                         uint16_t& done) {
  drop_read_ahead_of(f);
  // One handle at a time holds a file's bytes, so they reach it in order.
  flush_writes_of(f, &f);
  bool held = f.behind.take(f.fd, f.pos, in, count, kMaxFileEnd);
  // A refusal may only mean that the bytes already held are in the way, so they are flushed and
  // the buffer is offered the data once more. A second refusal leads to direct writes, with
  // nothing older still held.
  if (!held && f.behind.pending()) {
    f.behind.flush(f.fd);
    held = f.behind.take(f.fd, f.pos, in, count, kMaxFileEnd);
  }
  if (held) {
    note(writing_files_, index);
    done = count;
    f.behind.wrote(f.pos, f.pos + done);
    f.pos += done;
    return DosError::kNone;
  }
  while (done < count) {
    ssize_t n = ::pwrite(f.fd, in + done, count - done, off_t(f.pos) + done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // A full disk is a short count, carry clear, as DOS reports it.
      if (done || n == 0 || errno == ENOSPC || errno == EFBIG || errno == EDQUOT) break;
      return from_errno(errno);
    }
    done = uint16_t(done + n);
  }
  f.behind.wrote(f.pos, f.pos + done);
  f.pos += done;
  return DosError::kNone;
}

DosError Dos::cut_file(OpenFile& f) {
  drop_read_ahead_of(f);
  // Held bytes must go out before the cut; flushed afterwards, they could make the file longer
  // again.
  flush_writes_of(f);
  int r = ::ftruncate(f.fd, off_t(f.pos));
  file_was_cut(f);
  return r != 0 ? from_errno(errno) : DosError::kNone;
}

void Dos::drop_read_ahead_of(const OpenFile& f) {
  for (size_t i = 0; i < read_ahead_files_.size();) {
    OpenFile& g = sft_[read_ahead_files_[i]];
    if (g.same_file(f)) {
      g.ahead.drop();
      // The last index fills the gap and i stays put, so the index moved here is examined next.
      read_ahead_files_[i] = read_ahead_files_.back();
      read_ahead_files_.pop_back();
    } else {
      ++i;
    }
  }
}

void Dos::drop_read_ahead() {
  for (uint8_t i : read_ahead_files_) sft_[i].ahead.drop();
  read_ahead_files_.clear();
}

bool Dos::flush_writes_of(const OpenFile& f, const OpenFile* except) {
  bool all = true;
  for (size_t i = 0; i < writing_files_.size();) {
    OpenFile& g = sft_[writing_files_[i]];
    if (&g != except && g.same_file(f)) {
      // The flush stands before the && so that it runs even after an earlier one failed.
      all = g.behind.flush(g.fd) && all;
      writing_files_[i] = writing_files_.back();
      writing_files_.pop_back();
    } else {
      ++i;
    }
  }
  return all;
}

void Dos::flush_writes() {
  for (uint8_t i : writing_files_) sft_[i].behind.flush(sft_[i].fd);
  writing_files_.clear();
}

void Dos::file_was_cut(const OpenFile& f) {
  drop_read_ahead_of(f);
  for (OpenFile& g : sft_)
    if (g.refs > 0 && g.same_file(f)) g.behind.forget_reserved();
}

// Ends the writing on an entry: held bytes out first, then the reserved space given back. The
// result tells only whether the bytes went out; an entry with no host file or no writes has
// nothing to settle.
bool Dos::let_go(OpenFile& f) {
  if (f.fd < 0 || !f.written) return true;
  bool all = flush_writes_of(f);
  f.behind.give_back(f.fd);
  file_was_cut(f);
  return all;
}

}  // namespace kvn
