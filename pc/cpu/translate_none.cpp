// Hosts other than x86-64 have no recompiler: the interpreter runs all code.
#include "pc/cpu/recompiler.h"
#if !KVN_RECOMPILER

#include "pc/cpu/recompiler_state.h"

namespace kvn {

namespace jit {

std::unique_ptr<Recompiler::Buffer> make_buffer() { return nullptr; }
void reset_buffer(Recompiler::Buffer& /*b*/) {}
void enter(Recompiler::Buffer& /*b*/, State& /*st*/, const uint8_t* /*code*/) {}
void point_jump(uint8_t* /*jump*/, const uint8_t* /*code*/) {}
void set_near_return(uint8_t* /*site*/, uint16_t /*ip*/, const uint8_t* /*code*/) {}
void set_far_return(uint8_t* /*site*/, uint16_t /*cs*/, uint16_t /*ip*/, const uint8_t* /*code*/) {}

}  // namespace jit

Recompiler::Buffer::~Buffer() = default;

bool Recompiler::available() { return false; }

int32_t Recompiler::translate(uint16_t /*cs*/, uint16_t /*ip*/) { return kFailed; }

}  // namespace kvn

#endif
