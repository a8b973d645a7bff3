// libFuzzer harness: any bytes as a BASIC source, under every option, in
// work areas from tiny to large. The compiler must end with a result and
// never write outside its work area.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "compiler/compiler.h"

namespace {

constexpr uint32_t kWorkStart = 0x20000;
constexpr uint8_t kFill = 0xA5;

// $INCLUDE of any name reads the input again, so nesting, include ends and
// errors inside included text are all reachable without touching files.
class FuzzSource : public kvn::MemorySourceText {
 public:
  FuzzSource(const char* text, size_t size) : MemorySourceText(text, size), text_(text), size_(size) {}
  kvn::IncludeFile* open_include(const char* name) override {
    if (name[0] == 'X') return nullptr;
    return new Include(text_, size_);
  }

 private:
  class Include : public kvn::IncludeFile {
   public:
    Include(const char* t, size_t n) : t_(t), n_(n) {}
    size_t read_line(char* buf, size_t max) override {
      size_t k = 0;
      while (k < max && p_ < n_) {
        char c = t_[p_++];
        buf[k++] = c;
        if (c == '\n') break;
      }
      return k;
    }

   private:
    const char* t_;
    size_t n_;
    size_t p_ = 0;
  };
  const char* text_;
  size_t size_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  static kvn::Memory* memory = new kvn::Memory();
  uint8_t flags = data[0];
  uint8_t area = data[1];
  const char* text = reinterpret_cast<const char*>(data + 2);
  size_t n = size - 2;

  kvn::CompileOptions o;
  o.debugger = flags & 1;
  o.range_check = (flags >> 1) & 1;
  o.line_numbers = (flags >> 2) & 1;
  o.on_error = (flags >> 3) & 1;
  o.resume_next = (flags >> 4) & 1;
  o.events = (flags >> 5) & 1;
  uint32_t work_size = 256u + uint32_t(area) * 2048u;  // 256 bytes .. ~512 KiB

  // Guard bytes on both sides of the work area catch stray writes.
  uint8_t* ram = memory->data();
  std::memset(ram + kWorkStart - 64, kFill, 64);
  std::memset(ram + kWorkStart + work_size, kFill, 64);

  FuzzSource src(text, n);
  auto compiler = std::make_unique<kvn::Compiler>(*memory, src);
  compiler->set_menu_options(o);
  compiler->set_target(kvn::OutputTarget((flags >> 6) % 3));
  compiler->set_work_area(kWorkStart, work_size);
  int errors = compiler->compile();
  if (errors < 0 || errors != compiler->errors.count()) std::abort();
  for (int i = 0; i < 64; ++i) {
    if (ram[kWorkStart - 64 + i] != kFill || ram[kWorkStart + work_size + i] != kFill) std::abort();
  }
  return 0;
}
