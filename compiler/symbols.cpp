/*
 * Keeps the compiler's variables and labels, finds them by name and hands out storage. A named
 * variable is linked into a hash chain for lookup and into one list in creation order for walks;
 * labels have a chain and a list of their own. Records are passed around as pointers, so they must
 * stay at their addresses until reset(). When a procedure ends, its names are put out of reach by
 * changing the records, not by deleting them. area_ counts table bytes separately from the C++
 * memory in use.
 */
#include "compiler/symbols.h"

#include <cstring>

#include "compiler/errors.h"

namespace kvn {

uint16_t element_size(const SymbolRecord& rec) {
  switch (rec.type & SYM_BASE_MASK) {
    case TYPE_INTEGER:
      return 2;
    case TYPE_DOUBLE:
      return (rec.type & SINGLE_FLAG) ? 4 : 8;
    case TYPE_STRING:
      // The 1 for a dynamic string is no byte size; allocate_storage gives such a string
      // descriptor slots or a 2-byte frame entry instead.
      return rec.fixed_length ? rec.fixed_length : 1;
    default:
      return 2;
  }
}

void SymbolTable::reset() {
  records_.clear();
  label_records_.clear();
  chunk_used_ = chunk_size_ = 0;
  name_chunks_.clear();
  for (int i = 0; i < kBuckets; ++i) buckets_[i] = bucket_tails_[i] = nullptr;
  list_head_ = list_tail_ = current_ = nullptr;
  label_head_ = label_tail_ = nullptr;
  label_hash_heads_.assign(kLabelHash, nullptr);
  label_hash_tails_.assign(kLabelHash, nullptr);
  data_offset_ = data_header::kSize;
  string_slot_ = 32;
  frame_offset_ = 0;
  common_data_end = data_header::kSize;
  common_string_end = 32;
  storage_class_ = SC_GLOBAL;
}

const char* SymbolTable::save_name(const char* name, int length, bool share) {
  if (share) {
    // Labels share their saved names; a label of the same spelling (defined
    // or referenced earlier) already holds one.
    if (LabelRecord* l = first_with_name(name, length)) return l->name;
  }
  area_.allocate(uint32_t(length) + kNameItemOverhead);
  size_t need = size_t(length) + 1;
  // Chunks are never enlarged, so saved names keep their address. A name and its final zero must
  // fit 16384 bytes.
  if (name_chunks_.empty() || chunk_used_ + need > chunk_size_) {
    chunk_size_ = 16384;
    name_chunks_.emplace_back(new char[chunk_size_]);
    chunk_used_ = 0;
  }
  char* p = name_chunks_.back().get() + chunk_used_;
  std::memcpy(p, name, size_t(length));
  p[length] = 0;
  chunk_used_ += need;
  return p;
}

SymbolRecord* SymbolTable::find_exact(const char* name, int length, uint16_t base_type) {
  // The value type is part of the match, so an integer and a string of the same spelling are two
  // variables. The bucket depends on the name alone, which lets find_bare search the same chain.
  for (SymbolRecord* r = buckets_[bucket_of(name)]; r; r = r->chain) {
    if (r->name_length == length && (r->type & SYM_VALUE_TYPE_MASK) == (base_type & SYM_VALUE_TYPE_MASK) &&
        std::memcmp(r->name, name, size_t(length)) == 0) {
      current_ = r;
      return r;
    }
  }
  return nullptr;
}

SymbolRecord* SymbolTable::find_bare(const char* name, int length) {
  for (SymbolRecord* r = buckets_[bucket_of(name)]; r; r = r->chain) {
    if (r->bare == 1 && r->name_length == length && std::memcmp(r->name, name, size_t(length)) == 0)
      return r;
  }
  return nullptr;
}

// Neither looks for an existing record nor assigns storage; reference_or_create does both around
// it. Records join the chain at its tail, so an older match is found first.
SymbolRecord* SymbolTable::create(const CurrentIdent& id) {
  uint32_t at = area_.allocate(kSymbolListItemSize);
  records_.emplace_back();
  SymbolRecord& r = records_.back();
  r.table_address = at;
  r.type = id.type;
  r.bare = id.bare;
  r.name_length = id.length;
  r.storage_class = storage_class_;
  r.name = save_name(id.name, id.length, false);
  int b = bucket_of(id.name);
  if (bucket_tails_[b]) bucket_tails_[b]->chain = &r;
  else buckets_[b] = &r;
  bucket_tails_[b] = &r;
  if (list_tail_) list_tail_->list_next = &r;
  else list_head_ = &r;
  list_tail_ = &r;
  current_ = &r;
  return &r;
}

// Left out of the hash chains, so find_exact and find_bare never return it, while walks over the
// list still meet it.
SymbolRecord* SymbolTable::create_hidden(uint16_t type) {
  uint32_t at = area_.allocate(kSymbolListItemSize);
  records_.emplace_back();
  SymbolRecord& r = records_.back();
  r.table_address = at;
  r.type = type;
  r.storage_class = SC_HIDDEN;
  r.name = "";
  if (list_tail_) list_tail_->list_next = &r;
  else list_head_ = &r;
  list_tail_ = &r;
  return &r;
}

SymbolRecord* SymbolTable::reference_or_create(const CurrentIdent& id) {
  if (SymbolRecord* r = find_exact(id)) return r;
  SymbolRecord* r = create(id);
  allocate_storage(*r);
  return r;
}

// The check adds in 32 bits: 0xFFF0 + 0x20 is 0x10010 and is refused, where a 16-bit sum would
// come out as 0x0010.
uint16_t SymbolTable::next_data_offset(uint16_t size) {
  // The data area is one segment; wrapping would lay variables over the
  // run-time's header.
  if (uint32_t(data_offset_) + size > 0xFFFFu) errors_.raise(ERR_OUT_OF_RANGE);
  uint16_t old = data_offset_;
  data_offset_ = uint16_t(data_offset_ + size);
  return old;
}

uint16_t SymbolTable::next_string_slot(uint16_t count) {
  // The descriptor table is one segment of 4-byte descriptors, and its
  // static size is a 16-bit byte count in the parameter block.
  if (uint32_t(string_slot_) + count > kMaxStringSlots) errors_.raise(ERR_OUT_OF_RANGE);
  uint16_t old = string_slot_;
  string_slot_ = uint16_t(string_slot_ + count);
  return old;
}

void SymbolTable::allocate_storage(SymbolRecord& rec) {
  uint16_t count = rec.element_count ? rec.element_count : 1;
  uint16_t size = element_size(rec);
  switch (rec.storage_class) {
    case SC_LOCAL: {
      // The frame grows downward: a double allocated at frame offset -2 gets -10.
      uint16_t slot = rec.is_dynamic_string() ? 2 : size;
      frame_offset_ = int16_t(frame_offset_ - slot);
      rec.offset = frame_offset_;
      break;
    }
    case SC_GLOBAL:
    case SC_STATIC:
      if (rec.type == TYPE_STRING && rec.fixed_length == 0)
        rec.offset = int16_t(next_string_slot(count));
      else
        rec.offset = int16_t(next_data_offset(uint16_t(count * size)));
      break;
    case SC_PARAM:
      // The frame slot is 2 bytes whatever the parameter's type; except for a dynamic string, a
      // full-size place in the data area goes into second_offset as well.
      frame_offset_ = int16_t(frame_offset_ - 2);
      rec.offset = frame_offset_;
      if (!rec.is_dynamic_string()) rec.second_offset = int16_t(next_data_offset(uint16_t(count * size)));
      break;
    default:
      errors_.raise(ERR_SYNTAX);
  }
}

// This is FNV-1a; the final mask needs kLabelHash to be a power of two.
unsigned SymbolTable::label_hash(const char* name, int length) {
  unsigned h = 2166136261u;
  for (int i = 0; i < length; ++i) h = (h ^ uint8_t(name[i])) * 16777619u;
  return h & (kLabelHash - 1);
}

bool SymbolTable::same_label(const LabelRecord& l, const char* name, int length) {
  return l.name_length == length && std::memcmp(l.name, name, size_t(length)) == 0;
}

LabelRecord* SymbolTable::first_with_name(const char* name, int length) {
  if (length > kMaxLabelLength) length = kMaxLabelLength;
  if (label_hash_heads_.empty()) return nullptr;
  for (LabelRecord* l = label_hash_heads_[label_hash(name, length)]; l; l = l->hash_next)
    if (same_label(*l, name, length)) return l;
  return nullptr;
}

LabelRecord* SymbolTable::find_defined_label(const char* name, int length) {
  if (length > kMaxLabelLength) length = kMaxLabelLength;
  // Several records may bear one name, such as those an earlier procedure left as LBL_DONE. The
  // chain also holds other names with the same hash, so each record is compared again.
  for (LabelRecord* l = first_with_name(name, length); l; l = l->hash_next)
    if (l->kind == LBL_DEFINED && same_label(*l, name, length)) return l;
  return nullptr;
}

LabelRecord* SymbolTable::new_label(const char* name, int length, uint8_t kind) {
  // Cut as in the lookups, so names that differ only beyond kMaxLabelLength are one label.
  if (length > kMaxLabelLength) length = kMaxLabelLength;
  const char* saved = save_name(name, length, true);
  area_.allocate(kLabelRecordSize);
  label_records_.emplace_back();
  LabelRecord& l = label_records_.back();
  l.kind = kind;
  l.name_length = uint8_t(length);
  l.name = saved;
  if (label_tail_) label_tail_->link = &l;
  else label_head_ = &l;
  label_tail_ = &l;
  unsigned h = label_hash(saved, length);
  if (label_hash_tails_[h]) label_hash_tails_[h]->hash_next = &l;
  else label_hash_heads_[h] = &l;
  label_hash_tails_[h] = &l;
  return &l;
}

void SymbolTable::report_pending_labels() {
  for (LabelRecord* l = label_head_; l; l = l->link)
    if (l->kind == LBL_PENDING) errors_.record(ERR_UNRESOLVED_LABEL, l->line, l->column);
}

// Defined labels become LBL_DONE, which find_defined_label passes over, so the next procedure can
// define the same names. Pending ones stay pending.
void SymbolTable::forget_procedure_labels() {
  for (LabelRecord* l = label_head_; l; l = l->link)
    if (l->kind == LBL_DEFINED) l->kind = LBL_DONE;
}

void SymbolTable::hide_procedure_symbols() {
  for (SymbolRecord* r = list_head_; r; r = r->list_next) {
    if (r->storage_class == SC_LOCAL || r->storage_class == SC_STATIC || r->storage_class == SC_PARAM) {
      r->storage_class = SC_HIDDEN;
      // With length 0 the record stays in its chain but matches no nonempty name.
      r->name_length = 0;
      r->offset = r->second_offset;
    }
  }
}

SymbolRecord* SymbolTable::find_variable(const CurrentIdent& id) const {
  for (SymbolRecord* r = list_head_; r; r = r->list_next) {
    if (r->name_length == id.length && (r->type & SYM_VALUE_TYPE_MASK) == (id.type & SYM_VALUE_TYPE_MASK) &&
        std::memcmp(r->name, id.name, id.length) == 0)
      return r;
  }
  return nullptr;
}

uint32_t SymbolTable::keep_for_debugger() {
  // The records stay where they are as C++ objects; what moves is the byte
  // accounting: the kept copy (items and their names) is charged anew from
  // the top of the table area and everything below it is free again.
  uint32_t top = area_.limit();
  // Two records with names of 1 and 3 characters lower top by two item sizes plus 4; names hidden
  // earlier add nothing.
  for (const SymbolRecord* r = list_head_; r; r = r->list_next)
    top -= kSymbolListItemSize + r->name_length;
  area_.set_top(top);
  return top;
}

}  // namespace kvn
