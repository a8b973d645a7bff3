// The front end of kvn in a web page: the same terminal bytes as in a real
// terminal, carried by the page instead of a file descriptor.
//
// kvn runs in a Web Worker of the page. Keys typed into the page's
// terminal (xterm.js, which sends what xterm sends) arrive in a ring of
// bytes in memory shared with the page and go through the same decoder as
// in a terminal; the screen goes out as the same ANSI frames, which the page
// writes to its terminal. A program waiting for a key blocks the worker
// with Atomics.wait on the ring instead of spinning, so the page stays idle
// and responsive. Drive C: lives in the worker's memory file system; the
// files that changed are handed to the page (which keeps them in
// IndexedDB) whenever kvn waits for a key, and at least every half second
// while it runs.
#pragma once
#include <chrono>
#include <deque>
#include <string>

#include "pc/console/front_end.h"
#include "pc/console/key_decoder.h"
#include "pc/console/screen_renderer.h"

namespace kvn {

class WebFrontEnd : public FrontEnd {
 public:
  void service(KeySink& keys, const ScreenView& screen) override;
  bool wait_for_key(KeySink& keys, const ScreenView& screen) override;
  void bell() override;
  void finish(const ScreenView& screen) override;
  bool headless() const override { return false; }

  // Hands changed files of drive C: to the page now.
  void sync_files();

 private:
  void take_input(int timeout_ms);
  void deliver(KeySink& keys);
  void draw(const ScreenView& screen);

  KeyDecoder decoder_;
  ScreenRenderer renderer_;
  std::deque<TerminalKey> queue_;
  std::chrono::steady_clock::time_point last_draw_{}, last_input_{}, last_sync_{};
  std::string out_;
};

}  // namespace kvn
