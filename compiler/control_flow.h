// The three loop stacks. Frames hold code positions only; the code shapes
// are built by the statement compilers in statements_flow.cpp.
#pragma once
#include <cstdint>

#include "codegen/code_buffer.h"

namespace kvn {

struct SymbolRecord;

constexpr int kMaxLoopDepth = 20;

struct ForFrame {
  uint16_t increment = 0;        // offset NEXT and CONTINUE FOR jump back to
  CodePosition first_exit;       // exit jump taken when the loop ends
  CodePosition second_exit;      // the downward test's exit (with STEP)
  bool no_step = true;
  const SymbolRecord* variable = nullptr;
};

struct WhileFrame {
  uint16_t top = 0;
  CodePosition exit;
};

struct DoFrame {
  uint16_t loop_back = 0;
  CodePosition exit;
};

template <typename Frame>
struct LoopStack {
  Frame frames[kMaxLoopDepth];
  int depth = 0;
  bool full() const { return depth >= kMaxLoopDepth; }
  bool empty() const { return depth == 0; }
  Frame& top() { return frames[depth - 1]; }
  void push(const Frame& f) { frames[depth++] = f; }
  Frame pop() { return frames[--depth]; }
};

struct LoopStacks {
  LoopStack<ForFrame> fors;
  LoopStack<WhileFrame> whiles;
  LoopStack<DoFrame> dos;
  void clear() { fors.depth = whiles.depth = dos.depth = 0; }
};

}  // namespace kvn
