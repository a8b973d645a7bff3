// The help viewer: the help file "kvn.hlp" found and opened at start-up,
// its subject index at the bottom of the environment's memory block, and
// the full-screen viewer behind F1 with its subject list and page history.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "help/help_stream.h"
#include "shell/environment.h"

namespace kvn {

class HelpViewer {
 public:
  static constexpr int kMaxHistory = 9;
  static constexpr int kPageLines = 23;
  static constexpr int kMaxLineChars = 84;
  static constexpr uint32_t kMinFileSize = 100;
  static constexpr uint32_t kMaxIndexSize = 65535;

  // `env_var` answers the value of a DOS environment variable ("" when it
  // is not set); the viewer asks it only for KVN.
  using EnvLookup = std::function<std::string(const std::string&)>;
  HelpViewer(Environment& env, EnvLookup env_var);
  HelpViewer(const HelpViewer&) = delete;
  HelpViewer& operator=(const HelpViewer&) = delete;

  // Puts help_open, help_load_index and help_view into the environment's hooks.
  void install();
  // Host paths of help files installed with kvn, tried in order after the
  // current directory and KVN, so that help works from any folder.
  void set_installed_files(std::vector<std::string> paths) { installed_ = std::move(paths); }

  int help_open();
  uint32_t help_load_index(uint32_t p);
  void help_view();
  // Ctrl-F1: the page of the keyword at `index` in `line` (a two-word
  // subject such as PRINT USING or ON ERROR when the words around it make
  // one), or the subject list when no subject has that name.
  void help_topic(const std::string& line, int index);
  void show_page(uint32_t offset, bool more);
  // The page offset of the subject named `name` (in any case); -1 if none.
  int64_t find_subject(const std::string& name) const;

  // Viewer state, read by tests.
  bool loaded() const { return loaded_; }
  int subject_count() const { return count_; }
  int history_count() const { return history_count_; }
  int current_entry() const { return current_; }
  uint32_t history(int i) const { return history_[i]; }

 private:
  enum class Start { kHistory, kPage, kList };
  void view(Start start, uint32_t offset);
  void key_line();
  void subject_list();
  void add_history(uint32_t offset);
  bool read_line(std::string& out);
  void drop_file();

  bool open_file();

  Environment& env_;
  EnvLookup env_var_;
  std::vector<std::string> installed_;
  HelpStream file_;
  uint32_t index_ = 0;  // linear address of the loaded index
  bool loaded_ = false;
  int count_ = 0, width_ = 0;
  uint32_t history_[kMaxHistory + 1] = {};
  int history_count_ = 0;
  int current_ = -1;
};

// The value of `name` in a DOS environment block at segment env_seg ("" when
// it is not there).
std::string dos_environment_value(const Memory& mem, uint16_t env_seg, const std::string& name);

}  // namespace kvn
