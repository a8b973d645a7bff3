// Where a recompiling run goes, for a build made with KVN_JIT_STATS defined
// (see README, "bench"): how many instructions ran in host code, which
// instructions the interpreter ran instead, which ended regions or kept a
// region from being made, and why the run loop went back to the
// interpreter. The report goes to standard error when the processor is
// destroyed. In the normal build none of this exists.
#pragma once
#ifdef KVN_JIT_STATS
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <utility>
#include <vector>

namespace kvn::jit {

// An instruction's kind: its opcode, with the reg field of the group
// opcodes and a mark for REP string instructions.
inline unsigned stat_key(const uint8_t* seg, uint16_t ip) {
  bool rep = false;
  for (int i = 0; i < 15; ++i, ++ip) {
    const uint8_t b = seg[ip];
    if (b == 0xF2 || b == 0xF3) {
      rep = true;
    } else if ((b & 0xE7) != 0x26 && b != 0xF0) {
      break;
    }
  }
  const uint8_t op = seg[ip];
  const bool group = (op >= 0x80 && op <= 0x83) || (op >= 0xD0 && op <= 0xD3) || op == 0xF6 || op == 0xF7 ||
                     op == 0xFE || op == 0xFF || op == 0x8F;
  const bool string = op >= 0xA4 && op <= 0xAF && op != 0xA8 && op != 0xA9;
  if (group) return 0x100 + op * 8u + ((seg[uint16_t(ip + 1)] >> 3) & 7);
  return string && rep ? 0x900 + op : op;
}

inline void stat_name(unsigned key, char* out, size_t size) {
  if (key >= 0x900) {
    std::snprintf(out, size, "REP %02X", key - 0x900);
  } else if (key >= 0x100) {
    std::snprintf(out, size, "%02X /%u", (key - 0x100) / 8, (key - 0x100) % 8);
  } else {
    std::snprintf(out, size, "%02X", key);
  }
}

struct Stats {
  static constexpr unsigned kKeys = 0xA00;
  enum Leave { kWraps, kBudget, kNotWanted, kFailed, kFirstSegment, kUntranslatedBudget, kLeaves };
  uint64_t interpreted[kKeys]{};    // instructions the interpreter ran, by kind
  uint64_t exits[kKeys]{};          // regions left to the interpreter at one of these
  uint64_t region_ends[kKeys]{};    // regions made that stop before one of these
  uint64_t failures[kKeys]{};       // regions not made: their first instruction
  uint64_t not_wanted[kKeys]{};     // run() went back to the interpreter here
  uint64_t strings[kKeys]{};        // string instructions of translated code
  uint64_t string_iterations = 0;
  uint64_t leaves[kLeaves]{};
  uint64_t entries = 0, stale = 0, far = 0, left = 0;

  void report(uint64_t executed, uint64_t translated) const {
    std::fprintf(stderr, "recompiler: %llu of %llu instructions in host code (%.1f%%), %llu region entries\n",
                 static_cast<unsigned long long>(translated), static_cast<unsigned long long>(executed),
                 executed ? 100.0 * double(translated) / double(executed) : 0.0,
                 static_cast<unsigned long long>(entries));
    static const char* const kLeaveNames[] = {"CS wraps", "budget spent", "no region wanted there",
                                              "translation failed", "first segment over budget",
                                              "budget at an untranslated instruction"};
    std::fprintf(stderr, "  exits: %llu left, %llu far, %llu stale\n  back to the interpreter:",
                 static_cast<unsigned long long>(left), static_cast<unsigned long long>(far),
                 static_cast<unsigned long long>(stale));
    for (int i = 0; i < kLeaves; ++i)
      std::fprintf(stderr, " %s %llu;", kLeaveNames[i], static_cast<unsigned long long>(leaves[i]));
    std::fprintf(stderr, "\n");
    table("interpreted", interpreted);
    table("regions left at (untranslated)", exits);
    table("run() left where no region was wanted", not_wanted);
    table("regions ended before", region_ends);
    table("translations failed at", failures);
    uint64_t n = 0;
    for (uint64_t s : strings) n += s;
    std::fprintf(stderr, "  string instructions in host code: %.1f iterations each on average\n",
                 n ? double(string_iterations) / double(n) : 0.0);
    table("string instructions in host code", strings);
  }

 private:
  static void table(const char* title, const uint64_t* counts) {
    std::vector<std::pair<uint64_t, unsigned>> v;
    uint64_t total = 0;
    for (unsigned k = 0; k < kKeys; ++k) {
      if (!counts[k]) continue;
      v.push_back({counts[k], k});
      total += counts[k];
    }
    std::sort(v.rbegin(), v.rend());
    std::fprintf(stderr, "  %s (%llu):", title, static_cast<unsigned long long>(total));
    for (size_t i = 0; i < v.size() && i < 16; ++i) {
      char name[16];
      stat_name(v[i].second, name, sizeof name);
      std::fprintf(stderr, " %s %.1f%%", name, 100.0 * double(v[i].first) / double(total));
    }
    std::fprintf(stderr, "\n");
  }
};

}  // namespace kvn::jit
#endif
