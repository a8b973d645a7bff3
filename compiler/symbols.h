// The symbol table: variables, arrays, constants and procedures, their
// run-time storage, and the labels with their pending references. Records
// are C++ objects that never move and are never freed during a compile;
// their sizes are charged to the TableArea exactly as the byte records of
// the original layout would be, so memory runs out where it should.
#pragma once
#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

#include "compiler/lexer.h"
#include "codegen/jumps.h"
#include "compiler/table_area.h"
#include "runtime/contract.h"

namespace kvn {

class ErrorList;

// Storage classes.
constexpr uint16_t SC_HIDDEN = 0;
constexpr uint16_t SC_LOCAL = 1;
constexpr uint16_t SC_GLOBAL = 2;
constexpr uint16_t SC_STATIC = 3;
constexpr uint16_t SC_PARAM = 4;

// Bits of SymbolRecord::type beyond the type code.
// Static string descriptors that fit the descriptor table's segment.
constexpr uint32_t kMaxStringSlots = 0xFFFFu / 4;
constexpr uint16_t SYM_BASE_MASK = 0x07;
// What tells variables of one name apart: the base type and the single
// flag, so that X! and X# are two variables and a double never lands in a
// single's four bytes.
constexpr uint16_t SYM_VALUE_TYPE_MASK = SYM_BASE_MASK | 0x80;
constexpr uint16_t SYM_CONST = 0x08;
constexpr uint16_t SYM_FUNCTION = 0x10;  // DEF FN
constexpr uint16_t TYPE_SUB = 0x20;      // the whole type word of a SUB
constexpr uint16_t SYM_COMMON = 0x40;
constexpr uint16_t SYM_ARRAY_PARAM = 0x200;

// Label kinds and reference modes.
constexpr uint8_t LBL_DONE = 0;
constexpr uint8_t LBL_DEFINED = 2;
constexpr uint8_t LBL_PENDING = 3;
// Reference modes are LabelRefKind (REF_CALL ... REF_ADDRESS, codegen/jumps.h).

constexpr int kMaxDims = 8;
constexpr int kMaxParams = 8;
constexpr int kMaxNameLength = 31;
constexpr int kMaxLabelLength = 30;

// Bytes each record costs in the TableArea.
constexpr uint32_t kSymbolRecordSize = 60;
constexpr uint32_t kSymbolListItemSize = 66;
constexpr uint32_t kLabelRecordSize = 24;
constexpr uint32_t kNameItemOverhead = 5;  // link and terminator

struct SymbolRecord {
  SymbolRecord* chain = nullptr;  // next record of the same bucket
  uint16_t type = 0;
  uint8_t bare = 0;
  uint8_t name_length = 0;
  uint16_t storage_class = 0;
  const char* name = nullptr;
  uint16_t dims = 0;
  int16_t offset = 0;
  int16_t second_offset = 0;
  uint16_t fixed_length = 0;
  int16_t lower[kMaxDims] = {};
  int16_t upper[kMaxDims] = {};
  uint16_t element_count = 0;

  // Constant overlay (SYM_CONST).
  double const_value = 0;
  uint16_t const_is_floating = 0;
  // Procedure overlay (TYPE_SUB or SYM_FUNCTION).
  uint16_t proc_segment = 0;  // paragraph offset from the code base
  uint16_t proc_entry = 0;    // entry inside an external module
  uint8_t param_count = 0;
  SymbolRecord* params[kMaxParams] = {};

  SymbolRecord* list_next = nullptr;  // creation order (SymbolList)
  uint32_t table_address = 0;         // where the record lies in the TableArea

  uint16_t base_type() const { return uint16_t(type & SYM_BASE_MASK); }
  bool is_sub() const { return type == TYPE_SUB; }
  bool is_function() const { return (type & SYM_FUNCTION) != 0; }
  bool is_const() const { return (type & SYM_CONST) != 0; }
  bool is_dynamic_string() const { return (type & 0xFF7F) == TYPE_STRING && fixed_length == 0; }
};

struct LabelRecord {
  LabelRecord* link = nullptr;  // creation order
  uint8_t kind = 0;
  uint8_t name_length = 0;
  const char* name = nullptr;
  LabelRefKind mode = REF_JUMP;
  CodePosition site;         // the placeholder to patch
  uint16_t code_offset = 0;  // defined: label offset; pending: offset of reference
  int16_t line = 0;
  int16_t column = 0;
  uint16_t data_position = 0;
  LabelRecord* hash_next = nullptr;  // same-hash chain, creation order
};

// Element size in bytes of a record's type (fixed strings: their length;
// dynamic strings: one descriptor slot, counted as 1 here).
uint16_t element_size(const SymbolRecord& rec);

class SymbolTable {
 public:
  static constexpr int kBuckets = 27;

  SymbolTable(ErrorList& errors, TableArea& area) : errors_(errors), area_(area) {}

  // Empties every table and resets the allocation counters.
  void reset();

  static int bucket_of(const char* name) {
    unsigned c = uint8_t(name[0]);
    return c >= 'A' && c <= 'Z' ? int(c - 'A') : 26;
  }

  // First record with this name, length and value type (base type and the
  // single flag).
  SymbolRecord* find_exact(const char* name, int length, uint16_t base_type);
  SymbolRecord* find_exact(const CurrentIdent& id) {
    return find_exact(id.name, id.length, uint16_t(id.type & SYM_VALUE_TYPE_MASK));
  }
  // First record with this name that was declared without suffix.
  SymbolRecord* find_bare(const char* name, int length);
  // Find exact, else create with the current storage class and allocate.
  SymbolRecord* reference_or_create(const CurrentIdent& id);
  // Creates without allocating storage (declarations fill in the rest).
  SymbolRecord* create(const CurrentIdent& id);
  // Creates a nameless record (loop temporaries and the like).
  SymbolRecord* create_hidden(uint16_t type);
  void allocate_storage(SymbolRecord& rec);

  SymbolRecord* current() const { return current_; }
  SymbolRecord* list_head() const { return list_head_; }
  SymbolRecord* bucket_head(int b) const { return buckets_[b]; }

  // Allocation counters.
  uint16_t next_data_offset(uint16_t size);
  uint16_t next_string_slot(uint16_t count);
  uint16_t data_offset() const { return data_offset_; }
  uint16_t string_slot() const { return string_slot_; }
  void set_data_offset(uint16_t v) { data_offset_ = v; }
  void set_string_slot(uint16_t v) { string_slot_ = v; }
  int16_t frame_offset() const { return frame_offset_; }
  void set_frame_offset(int16_t v) { frame_offset_ = v; }
  uint16_t common_data_end = data_header::kSize;
  uint16_t common_string_end = 32;

  uint16_t storage_class() const { return storage_class_; }
  void set_storage_class(uint16_t c) { storage_class_ = c; }

  // Saves a name in the NameStore; share=true reuses an identical name.
  const char* save_name(const char* name, int length, bool share);

  // Labels.
  LabelRecord* find_defined_label(const char* name, int length);
  LabelRecord* new_label(const char* name, int length, uint8_t kind);
  LabelRecord* labels() const { return label_head_; }
  LabelRecord* first_with_name(const char* name, int length);  // hash chain start
  static bool same_label(const LabelRecord& l, const char* name, int length);
  // Records every pending reference as error 26 (counted, left pending).
  void report_pending_labels();
  // End of a procedure body: defined labels become done, the procedure's
  // own variables are hidden for good.
  void forget_procedure_labels();
  void hide_procedure_symbols();

  // Debugger support: walks the SymbolList in creation order.
  SymbolRecord* find_variable(const CurrentIdent& id) const;
  // Moves the table's bytes to the top of the TableArea (Debugger option);
  // returns the address where the kept copy ends.
  uint32_t keep_for_debugger();

 private:
  static constexpr int kLabelHash = 4096;
  static unsigned label_hash(const char* name, int length);

  ErrorList& errors_;
  TableArea& area_;
  std::deque<SymbolRecord> records_;
  std::deque<LabelRecord> label_records_;
  // NameStore: characters in large chunks that never move.
  std::vector<std::unique_ptr<char[]>> name_chunks_;
  size_t chunk_used_ = 0;
  size_t chunk_size_ = 0;

  SymbolRecord* buckets_[kBuckets] = {};
  SymbolRecord* bucket_tails_[kBuckets] = {};
  SymbolRecord* list_head_ = nullptr;
  SymbolRecord* list_tail_ = nullptr;
  SymbolRecord* current_ = nullptr;
  LabelRecord* label_head_ = nullptr;
  LabelRecord* label_tail_ = nullptr;
  std::vector<LabelRecord*> label_hash_heads_;
  std::vector<LabelRecord*> label_hash_tails_;

  uint16_t data_offset_ = data_header::kSize;
  uint16_t string_slot_ = 32;
  int16_t frame_offset_ = 0;
  uint16_t storage_class_ = SC_GLOBAL;
};

}  // namespace kvn
