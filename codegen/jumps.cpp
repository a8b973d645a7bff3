/*
 * Emits machine-code jumps, calls and label references and completes forward ones in place. A
 * placeholder method returns the site it wrote at; the matching patch method seeks back there,
 * runs the ordinary emitter and restores the write position. That works because placeholder and
 * final code have the same length. The Jumps methods share one code buffer, so every displacement
 * depends on the offset at the moment it is computed.
 */
#include "codegen/jumps.h"

#include <cassert>

#include "codegen/services.h"

namespace kvn {

namespace {
constexpr int16_t kTokEqual = 67, kTokLess = 68, kTokGreater = 69, kTokLessEqual = 70,
                  kTokGreaterEqual = 71, kTokNotEqual = 72;
}  // namespace

// The ordering opcodes are the signed ones (JL, JG, JLE, JGE), so the flags must come from a
// signed comparison.
uint8_t condition_opcode(int16_t relation) {
  switch (relation) {
    case kTokEqual: return 0x74;
    case kTokLess: return 0x7C;
    case kTokGreater: return 0x7F;
    case kTokLessEqual: return 0x7E;
    case kTokGreaterEqual: return 0x7D;
    case kTokNotEqual: return 0x75;
    default: return 0;
  }
}

// For operands compared in swapped order: a < b becomes b > a. This is not negation, which would
// turn < into >=.
int16_t mirrored_relation(int16_t relation) {
  switch (relation) {
    case kTokLess: return kTokGreater;
    case kTokGreater: return kTokLess;
    case kTokLessEqual: return kTokGreaterEqual;
    case kTokGreaterEqual: return kTokLessEqual;
    default: return relation;
  }
}

// A short jump is taken whenever it reaches, forward or backward, but its
// displacement -128 is never used; the third byte is a NOP so that both
// encodings have the same length.
void Jumps::emit_jump(uint16_t target) {
  // Nothing is written yet, so offset + 2 is the end of the short form. At offset 0x150 a jump to
  // 0x100 gives 0x100 - 0x152 = -82, hence EB AE 90.
  int32_t d = int32_t(target) - int32_t(uint16_t(code_.offset() + 2));
  if (d >= -127 && d <= 127) {
    e_.emit_byte(0xEB);
    e_.emit_byte(uint8_t(d));
    e_.emit_byte(0x90);
  } else {
    e_.emit_byte(0xE9);
    // E9 is already out, so here offset + 2 is the end of all three bytes.
    e_.emit_word(uint16_t(target - uint16_t(code_.offset() + 2)));
  }
}

CodePosition Jumps::emit_jump_placeholder() {
  CodePosition site = code_.position();
  e_.emit_bytes({0xE9, 0xFF, 0xFF});
  return site;
}

void Jumps::patch_jump(CodePosition site) {
  assert(code_.holds(site, {0xE9, 0xFF, 0xFF}));
  // Read before the seek, which moves the offset back to the site.
  uint16_t target = code_.offset();
  CodePosition saved = code_.seek(site);
  emit_jump(target);
  code_.restore(saved);
}

void Jumps::emit_call_near(uint16_t target) {
  e_.emit_byte(0xE8);
  e_.emit_word(uint16_t(target - uint16_t(code_.offset() + 2)));
}

CodePosition Jumps::emit_call_placeholder() {
  CodePosition site = code_.position();
  e_.emit_bytes({0xE8, 0xFF, 0xFF});
  return site;
}

void Jumps::patch_call(CodePosition site) {
  assert(code_.holds(site, {0xE8, 0xFF, 0xFF}));
  uint16_t target = code_.offset();
  CodePosition saved = code_.seek(site);
  emit_call_near(target);
  code_.restore(saved);
}

CodePosition Jumps::emit_jump_if_false() {
  e_.emit_bytes({0x75, 0x03});
  return emit_jump_placeholder();
}

CodePosition Jumps::emit_cond_jump(int16_t relation, uint16_t target) {
  CodePosition site = code_.position();
  uint8_t op = condition_opcode(relation);
  if (op) e_.emit_byte(op);
  e_.emit_byte(uint8_t(target - uint16_t(code_.offset() + 1)));
  return site;
}

void Jumps::patch_cond_jump(CodePosition site, int16_t relation) {
  assert(code_.holds(site, {condition_opcode(relation)}));
  uint16_t target = code_.offset();
  CodePosition saved = code_.seek(site);
  emit_cond_jump(relation, target);
  code_.restore(saved);
}

void Jumps::emit_skip_jump(int16_t relation) {
  uint8_t op = condition_opcode(relation);
  if (op) e_.emit_byte(op);
  e_.emit_byte(0x03);
}

void Jumps::patch_immediate(CodePosition site, uint16_t value) {
  // Only the opcode is checked, so the same site can be given a new value later.
  assert(code_.holds(site, {0xB8}));
  CodePosition saved = code_.seek(site);
  e_.emit_mov_ax_imm(value);
  code_.restore(saved);
}

void Jumps::patch_word(CodePosition site) {
  uint16_t value = code_.offset();
  CodePosition saved = code_.seek(site);
  e_.emit_word(value);
  code_.restore(saved);
}

void Jumps::emit_reference(LabelRefKind kind, uint16_t code_offset, uint16_t data_size) {
  switch (kind) {
    case REF_CALL: emit_call_near(code_offset); break;
    case REF_JUMP: emit_jump(code_offset); break;
    case REF_DATA: e_.emit_mov_ax_imm(data_size); break;
    case REF_WORD: e_.emit_word(code_offset); break;
    case REF_ADDRESS: e_.emit_mov_ax_imm(code_offset); break;
  }
}

// Must agree with emit_reference_placeholder kind by kind, or the assertion in complete_reference
// trips.
bool Jumps::holds_reference_placeholder(LabelRefKind kind, CodePosition site) const {
  switch (kind) {
    case REF_CALL: return code_.holds(site, {0xE8, 0xFF, 0xFF});
    case REF_JUMP: return code_.holds(site, {0xE9, 0xFF, 0xFF});
    case REF_DATA:
    case REF_ADDRESS: return code_.holds(site, {0xB8, 0x00, 0x00});
    case REF_WORD: return code_.holds(site, {0x00, 0x00});
  }
  return false;
}

CodePosition Jumps::emit_reference_placeholder(LabelRefKind kind) {
  CodePosition site = code_.position();
  switch (kind) {
    case REF_CALL: e_.emit_bytes({0xE8, 0xFF, 0xFF}); break;
    case REF_JUMP: e_.emit_bytes({0xE9, 0xFF, 0xFF}); break;
    case REF_DATA:
    case REF_ADDRESS: e_.emit_mov_ax_imm(0); break;
    case REF_WORD: e_.emit_word(0); break;
  }
  return site;
}

void Jumps::complete_reference(LabelRefKind kind, CodePosition site, uint16_t code_offset, uint16_t data_size) {
  assert(holds_reference_placeholder(kind, site));
  CodePosition saved = code_.seek(site);
  emit_reference(kind, code_offset, data_size);
  code_.restore(saved);
}

// GOSUB pushes FFFF before its return address, so AX pops the address and BX the marker. If BX is
// FFFF, 74 0D skips 13 bytes: SUB SP,4 and MOV AX,4 take three each, so the error call has to take
// seven.
void Jumps::emit_return(bool with_jump) {
  // Without a GOSUB the two words just popped are the frame's own (its
  // saved BP and string-stack top, or its last locals). SUB SP,4 puts them
  // back under the stack before the error call, whose return address would
  // otherwise land on them, so a handler can RESUME into an intact frame.
  e_.emit_bytes({0x58, 0x5B, 0x83, 0xFB, 0xFF, 0x74, 0x0D, 0x83, 0xEC, 0x04});
  e_.emit_mov_ax_imm(4);
  e_.emit_service_call(SVC_ERROR);
  if (with_jump) e_.emit_bytes({0xFF, 0xE0});
}

// DEC turns selector 0 into FFFF and JA compares unsigned, so 0 and values above count fall
// through. With count 3, selector 3 becomes 2 and BX 4, the third word; selector 4 becomes 3 and
// is skipped. The count must be at least 1, or the limit wraps to FFFF.
void Jumps::emit_on_dispatch(bool gosub, uint16_t count, uint16_t table) {
  e_.emit_byte(0x48);  // DEC AX: the selector counts from 1
  e_.emit_byte(0x3D);
  e_.emit_word(uint16_t(count - 1));
  // The skip covers MOV BX,AX and SHL BX,1 (4 bytes) and the 5-byte indirect jump or call, 9 in
  // all; the GOSUB marker adds 4, making 13.
  e_.emit_bytes({0x77, uint8_t(gosub ? 0x0D : 0x09), 0x89, 0xC3, 0xD1, 0xE3});
  if (gosub) {
    emit_gosub_marker();
    e_.emit_bytes({0x2E, 0xFF, 0x97});
  } else {
    e_.emit_bytes({0x2E, 0xFF, 0xA7});
  }
  e_.emit_word(table);
}

}  // namespace kvn
