#include "pc/dos/dos.h"

#include <unistd.h>

#include <cerrno>
#include <ctime>

#include "pc/dos/dos_internal.h"

namespace kvn {

uint32_t FindData::size() const {
  return uint32_t(bytes[0x1A] | bytes[0x1B] << 8 | bytes[0x1C] << 16 | uint32_t(bytes[0x1D]) << 24);
}

std::string FindData::name() const {
  std::string s;
  for (int i = 0x1E; i < 43 && bytes[i]; ++i) s += char(bytes[i]);
  return s;
}

Dos::Dos(Memory& memory, DosHost& host, const std::string& drive_c_root,
         const std::string& printer_name)
    : mem_(memory), host_(host), printer_name_(printer_name), chain_(memory) {
  drives_.map(2, drive_c_root);
  drives_.set_current_drive(2);
  env_vars_ = {"COMSPEC=C:\\COMMAND.COM", "PATH=C:\\"};
  // The standard devices: CON for handles 0-2, AUX for 3, PRN for 4.
  sft_.resize(255);
  sft_[0].device = DosDevice::kCon;
  sft_[1].device = DosDevice::kAux;
  sft_[2].device = DosDevice::kPrn;
  for (int i = 0; i < 3; ++i) {
    sft_[i].refs = 1;  // never freed
    sft_[i].mode = 2;
  }
  scratch_.resize(0x10000);
}

Dos::~Dos() {
  for (OpenFile& f : sft_) {
    let_go(f);
    if (f.fd >= 0) ::close(f.fd);
  }
}

bool Dos::map_drive(uint8_t drive, const std::string& host_root) {
  return drives_.map(drive, host_root);
}

void Dos::init_memory(uint16_t first_free_segment) { chain_.init(first_free_segment, 0xA000); }

bool Dos::print(uint8_t ch) {
  // The printer file is opened on first use so that runs that never print
  // leave no file behind. No printer file at all is a printer that swallows.
  // It is a file of drive C: like any other: a name that leads out of the
  // drive, or to something that is not a file, is a printer that fails.
  host_.printer_out(ch);
  if (printer_name_.empty()) return true;
  // A program may write the printer's file through a handle too: its bytes
  // go first, so that the two land in the order they were sent.
  if (!writing_files_.empty()) flush_writes();
  if (!printer_) {
    DosPath p;
    HostTarget t;
    if (drives_.parse("C:\\" + printer_name_, false, p) != DosError::kNone ||
        drives_.resolve(p, t, true) != DosError::kNone ||
        drives_.open_file(t, DriveMap::Open::kAppend, false, printer_) != DosError::kNone)
      return false;
    ++fs_generation_;
  }
  ssize_t n;
  do {
    n = ::write(printer_.get(), &ch, 1);
  } while (n < 0 && errno == EINTR);
  if (n == 1) return true;
  printer_.reset();  // try afresh next time: the disk may have room again
  return false;
}

DosError Dos::alloc(uint16_t paragraphs, uint16_t& segment, uint16_t* largest) {
  uint16_t big = 0;
  DosError e = chain_.alloc(paragraphs, psp_ ? psp_ : 8, segment, big);
  if (largest) *largest = big;
  return e;
}

DosError Dos::resize(uint16_t segment, uint16_t paragraphs, uint16_t* largest) {
  uint16_t big = 0;
  DosError e = chain_.resize(segment, paragraphs, big);
  if (largest) *largest = big;
  return e;
}

DosError Dos::free(uint16_t segment) { return chain_.free(segment); }

uint16_t Dos::largest_free() const {
  uint16_t n = 0;
  chain_.largest(n);
  return n;
}

uint8_t Dos::current_drive() const { return drives_.current_drive(); }

DosError Dos::set_current_drive(uint8_t drive) {
  return drives_.set_current_drive(drive) ? DosError::kNone : DosError::kInvalidDrive;
}

DosError Dos::current_directory(uint8_t drive, std::string& dir) const {
  uint8_t d = drive == 0 ? drives_.current_drive() : uint8_t(drive - 1);
  if (!drives_.mapped(d)) return DosError::kInvalidDrive;
  DosPath p;
  p.drive = d;
  p.parts = drives_.cwd(d);
  dir = p.dir_text();
  return DosError::kNone;
}

DosError Dos::host_path(std::string_view path, std::string& host) const {
  DosPath p;
  if (DosError e = drives_.parse(path, false, p); e != DosError::kNone) return e;
  HostTarget t;
  if (DosError e = drives_.resolve(p, t); e != DosError::kNone) return e;
  host = t.host_path();
  return DosError::kNone;
}

bool Dos::dos_path_of_host(const std::string& host_path, std::string& dos_path) const {
  char buf[4096];
  if (!::realpath(host_path.c_str(), buf)) {
    // A file not yet written: judge its directory.
    size_t slash = host_path.find_last_of('/');
    std::string name = slash == std::string::npos ? host_path : host_path.substr(slash + 1);
    std::string dir = slash == std::string::npos ? std::string(".") : host_path.substr(0, slash + 1);
    if (name.empty() || dir == host_path) return false;
    std::string dir_dos;
    if (!dos_path_of_host(dir, dir_dos)) return false;
    FcbName fcb;
    if (!to_fcb_name(name, false, fcb)) return false;
    dos_path = dir_dos;
    if (dos_path.back() != '\\') dos_path.push_back('\\');
    dos_path.append(from_fcb_name(fcb));
    return true;
  }
  std::string real = buf;
  for (uint8_t d = 0; d < DriveMap::kDrives; ++d) {
    if (!drives_.mapped(d)) continue;
    const std::string& root = drives_.root(d);
    if (real != root && (real.compare(0, root.size(), root) != 0 || real[root.size()] != '/'))
      continue;
    std::string rest = real.substr(root.size());
    std::string out = std::string(1, char('A' + d)) + ":";
    size_t i = 0;
    while (i < rest.size()) {
      size_t j = rest.find('/', i + 1);
      std::string part = rest.substr(i + 1, j == std::string::npos ? std::string::npos : j - i - 1);
      std::string dos = visible_host_name(part);
      if (dos.empty()) return false;
      out += "\\" + dos;
      i = j == std::string::npos ? rest.size() : j;
    }
    if (out.size() == 2) out += "\\";
    dos_path = out;
    return true;
  }
  return false;
}

void dos_stamp(std::time_t t, uint16_t& time, uint16_t& date) {
  std::tm tm{};
  ::localtime_r(&t, &tm);
  int year = tm.tm_year + 1900;
  if (year < 1980) {
    time = 0;
    date = (1 << 5) | 1;  // 1-Jan-1980, the earliest DOS can say
    return;
  }
  if (year > 2107) year = 2107;
  time = uint16_t(tm.tm_hour << 11 | tm.tm_min << 5 | tm.tm_sec / 2);
  date = uint16_t((year - 1980) << 9 | (tm.tm_mon + 1) << 5 | tm.tm_mday);
}

std::time_t host_stamp(uint16_t time, uint16_t date) {
  std::tm tm{};
  tm.tm_year = (date >> 9) + 80;
  tm.tm_mon = ((date >> 5) & 15) - 1;
  tm.tm_mday = date & 31;
  tm.tm_hour = time >> 11;
  tm.tm_min = (time >> 5) & 63;
  tm.tm_sec = (time & 31) * 2;
  tm.tm_isdst = -1;
  return std::mktime(&tm);
}

}  // namespace kvn
