// A headless environment: keys go in as a script, screen cells and files
// on the fake drive come out.
#pragma once
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "shell/environment.h"
#include "tests/shell/fake_platform.h"

namespace kvn::test {

class EnvTest : public ::testing::Test {
 protected:
  void SetUp() override {
    env_.reset();
    pc_ = std::make_unique<FakePlatform>();
    env_ = std::make_unique<Environment>(*pc_);
  }

  // Keys: plain characters, or 256 + scan code.
  void key(int k) { pc_->key(k); }
  void type(const std::string& s) {
    for (unsigned char c : s) key(c == '\n' ? 13 : c);
  }
  void keys(std::initializer_list<int> ks) {
    for (int k : ks) key(k);
  }

  // Runs kvn with the given arguments; Alt-X is appended unless quit is false.
  int run(std::vector<std::string> args = {"TEST.BAS"}, bool quit = true) {
    if (quit) key(KEY_ALT_X);
    return env_->main(args);
  }
  // The environment up and editing a file, without the start-up screen.
  void start(const std::string& file = "TEST.BAS") {
    Environment& e = *env_;
    e.screen.screen_init();
    ASSERT_EQ(e.text_init(), 1);
    e.screen.clear_screen();
    e.menus.menu_bar();
    e.files.file_load(file);
    e.screen.win_reset();
  }
  // Runs the command loop on the keys given so far; returns when they are spent.
  void drive() {
    try {
      env_->command_loop();
    } catch (const KeysSpent&) {
    }
  }
  template <class F>
  void with_keys(F f) {
    try {
      f();
    } catch (const KeysSpent&) {
    }
  }

  std::string row(int r) {
    std::string s;
    for (int c = 0; c < 80; ++c) s.push_back(char(env_->screen.char_at(r, c)));
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
  }
  uint8_t attr(int r, int c) { return env_->screen.attr_at(r, c); }

  void write_file(const std::string& name, const std::string& content) { pc_->files[name] = content; }
  std::string read_file(const std::string& name) { return pc_->files[name]; }
  bool exists(const std::string& name) { return pc_->files.count(name) > 0; }

  std::vector<std::string> lines() {
    TextBuffer& t = env_->text;
    int here = t.text_line_number();
    std::vector<std::string> out;
    t.text_goto_line(1);
    while (!t.text_at_end()) {
      out.push_back(t.text_read_line());
      t.text_next_line();
    }
    t.text_goto_line(here);
    return out;
  }
  std::vector<std::string> numbered(int n) {
    std::vector<std::string> v;
    for (int i = 1; i <= n; ++i) v.push_back(std::string("L").append(std::to_string(i)));
    return v;
  }
  std::string file_of(const std::vector<std::string>& v) {
    std::string s;
    for (auto& l : v) s += l + "\r\n";
    return s;
  }
  int line_no() { return env_->text.text_line_number(); }

  // What row r shows of a line: tabs expanded, from the sideways offset.
  std::string shown(const std::string& l) {
    std::string wide;
    for (char c : l) {
      if (c == 9) wide.append(size_t(8 - int(wide.size()) % 8), ' ');
      else wide.push_back(c);
    }
    std::string s = wide.substr(std::min(wide.size(), size_t(env_->editor.hoffset)), 80);
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
  }
  // The screen and the text in step: rows 1-23 show the lines from the
  // window's top line, the cursor sits on the line being edited at its
  // column, and row 0's fields name that line and column.
  void expect_in_step(const std::string& what) {
    Environment& e = *env_;
    std::vector<std::string> ls = lines();
    int top = e.editor.top_line();
    EXPECT_EQ(e.screen.row(), e.editor.cur_row) << what << ": cursor row";
    EXPECT_EQ(e.screen.col(), e.editor.display_column(e.editor.index) - e.editor.hoffset) << what << ": cursor column";
    for (int r = 1; r <= Environment::kTextRows; ++r) {
      int n = top + r - 1;
      std::string want = r == e.editor.cur_row ? std::string(e.editor.line, size_t(e.editor.line_len))
                         : n >= 1 && n <= int(ls.size()) ? ls[size_t(n - 1)] : "";
      EXPECT_EQ(row(r), shown(want)) << what << ": row " << r;
    }
    const auto& region = e.text.region(1);
    std::string field = row(0).substr(62, 12);
    while (!field.empty() && field.back() == ' ') field.pop_back();
    EXPECT_EQ(field, std::to_string(region.line) + "/" + std::to_string(region.count)) << what << ": line field";
    std::string column = row(0).substr(74, 3);
    while (!column.empty() && column.back() == ' ') column.pop_back();
    EXPECT_EQ(column, std::to_string(e.editor.display_column(e.editor.index) + 1)) << what << ": column field";
  }

  std::unique_ptr<FakePlatform> pc_;
  std::unique_ptr<Environment> env_;
};

}  // namespace kvn::test
