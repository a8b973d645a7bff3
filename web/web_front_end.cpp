/*
 * Carries keys from the page to the program and screen frames back. Input bytes are decoded into a
 * queue, from which keys move to the program as it accepts them. While a program runs, service
 * polls without blocking and limits how often it draws and syncs; wait_for_key draws at once and
 * may block for a short time.
 */
#include "web/web_front_end.h"

#include <emscripten.h>

#include <vector>

// The page's side, run in the worker (page/worker.js defines kvnPage).
EM_JS(int, kvn_page_input, (char* buf, int max), { return kvnPage.input(HEAPU8, buf, max); });
EM_JS(void, kvn_page_wait, (int ms), { kvnPage.wait(ms); });
// slice copies the bytes, so clearing out_ for the next frame cannot change what the page was
// given.
EM_JS(void, kvn_page_output, (const char* bytes, int n), {
  kvnPage.output(HEAPU8.slice(bytes, bytes + n));
});
EM_JS(void, kvn_page_bell, (), { kvnPage.bell(); });
EM_JS(void, kvn_page_sync_files, (), { kvnPage.syncFiles(); });

namespace kvn {
namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kFrame = std::chrono::microseconds(16667);
constexpr auto kEscapePause = std::chrono::milliseconds(30);
constexpr auto kSyncEvery = std::chrono::milliseconds(500);
// The same pause as kEscapePause, as a plain number for the page's wait; change both together.
constexpr int kEscapePauseMs = 30;
constexpr int kTickMs = 55;

}  // namespace

// Waits at most once, and only when nothing has arrived. An unfinished sequence is flushed as it
// stands once 30 ms pass without new bytes, so a lone Escape is not held back for ever.
void WebFrontEnd::take_input(int timeout_ms) {
  char buf[512];
  int n = kvn_page_input(buf, sizeof buf);
  if (n == 0 && timeout_ms > 0) {
    kvn_page_wait(timeout_ms);
    n = kvn_page_input(buf, sizeof buf);
  }
  const auto now = Clock::now();
  std::vector<TerminalKey> keys;
  if (n > 0) {
    decoder_.feed(std::string_view(buf, size_t(n)), keys);
    last_input_ = now;
  } else if (decoder_.pending() && now - last_input_ >= kEscapePause) {
    decoder_.flush(keys);
  }
  queue_.insert(queue_.end(), keys.begin(), keys.end());
}

// Ctrl-Break first, ahead of keys the program has not taken.
void WebFrontEnd::deliver(KeySink& keys) {
  // erase returns the next element, so the iterator advances only when nothing was removed.
  // Ordinary keys then go in order until push_key refuses one, which stays queued.
  for (auto it = queue_.begin(); it != queue_.end();) {
    if (it->ctrl_break) {
      keys.ctrl_break();
      it = queue_.erase(it);
    } else {
      ++it;
    }
  }
  while (!queue_.empty() && keys.push_key(queue_.front().word)) queue_.pop_front();
}

void WebFrontEnd::draw(const ScreenView& screen) {
  last_draw_ = Clock::now();
  out_.clear();
  renderer_.render(screen, out_);
  if (!out_.empty()) kvn_page_output(out_.data(), int(out_.size()));
}

void WebFrontEnd::sync_files() {
  last_sync_ = Clock::now();
  kvn_page_sync_files();
}

void WebFrontEnd::service(KeySink& keys, const ScreenView& screen) {
  take_input(0);
  deliver(keys);
  const auto now = Clock::now();
  if (now - last_draw_ >= kFrame) draw(screen);
  if (now - last_sync_ >= kSyncEvery) sync_files();
}

// Keys still queued after delivery end the call before any wait. The result is true even when the
// wait ran out without a key.
bool WebFrontEnd::wait_for_key(KeySink& keys, const ScreenView& screen) {
  deliver(keys);
  draw(screen);
  if (!queue_.empty()) return true;
  // Waiting for the user is when a save has just finished: keep it.
  sync_files();
  take_input(decoder_.pending() ? kEscapePauseMs : kTickMs);
  deliver(keys);
  return true;
}

void WebFrontEnd::bell() { kvn_page_bell(); }

void WebFrontEnd::finish(const ScreenView& screen) {
  draw(screen);
  sync_files();
}

}  // namespace kvn
