#include "tests/shell/env_fixture.h"

namespace kvn::test {

using Lines = std::vector<std::string>;

TEST(DefaultExtension, Rules) {
  struct { const char* name; const char* ext; bool replace; const char* out; } cases[] = {
      {"PROG", "bas", false, "PROG.bas"},
      {"PROG.TXT", "bas", false, "PROG.TXT"},
      {"PROG.", "bas", false, "PROG"},
      {"PROG.BAS", "BAK", true, "PROG.BAK"},
      {"PROG", "BAK", true, "PROG.BAK"},
      {"DIR.X\\PROG", "bas", false, "DIR.X\\PROG.bas"},
      {".PROFILE", "bas", false, ".PROFILE.bas"},
  };
  for (auto& c : cases)
    EXPECT_EQ(FileCommands::default_extension(c.name, c.ext, c.replace), c.out) << c.name;
}

class FileTest : public EnvTest {};

TEST_F(FileTest, MissingFileGivesEmptyTextWithTheName) {
  EXPECT_EQ(run({"NEWPROG"}), 0);
  EXPECT_EQ(env_->files.file_name, "NEWPROG.bas");
  EXPECT_FALSE(env_->text.modified(1));
  EXPECT_FALSE(exists("NEWPROG.BAS"));
}

TEST_F(FileTest, LoadEdgeCases) {
  write_file("TEST", "no extension\r\n");
  start("TEST.");
  EXPECT_EQ(lines(), Lines{"no extension"});
  EXPECT_EQ(env_->files.file_name, "TEST");

  write_file("A.BAS", "one\ntwo\r\nthree");  // bare LF, last line without an end
  env_->files.file_load("A");
  EXPECT_EQ(lines(), (Lines{"one", "two", "three"}));
  EXPECT_FALSE(env_->text.modified(1));
  EXPECT_EQ(row(24), " Read ok");

  write_file("Z.BAS", std::string("a\r\n\x1A") + "ignored\r\n");
  env_->files.file_load("Z.BAS");
  EXPECT_EQ(lines(), Lines{"a"});

  write_file("BIN.BAS", std::string("x\0y\r\n", 5));  // a 0 byte cannot live in a line
  env_->files.file_load("BIN.BAS");
  EXPECT_EQ(lines(), Lines{"x y"});
}

TEST_F(FileTest, LongLineIsTruncated) {
  write_file("LONG.BAS", std::string(300, 'w') + "\r\nnext\r\n");
  start("LONG.BAS");
  ASSERT_EQ(lines().size(), 2u);
  EXPECT_EQ(lines()[0], std::string(255, 'w'));
  EXPECT_EQ(lines()[1], "next");
}

TEST_F(FileTest, FileLargerThanTextArea) {
  pc_->free_paragraphs = 512 + 64;  // a 1 KiB block
  std::string big;
  for (int i = 0; i < 200; ++i) big += "10 PRINT \"FILLER\"\r\n";
  write_file("BIG.BAS", big);
  key(' ');  // answers the report's wait
  with_keys([&] { start("BIG.BAS"); });
  EXPECT_GT(lines().size(), 10u);
  EXPECT_LT(lines().size(), 200u);
  EXPECT_EQ(row(24), " Read ok");
  // Saving what did fit keeps the whole file as the backup, once.
  key(KEY_ALT_W);
  drive();
  EXPECT_EQ(read_file("BIG.BAK"), big);
  EXPECT_LT(read_file("BIG.BAS").size(), big.size());
  write_file("BIG.BAK", "other");
  key(KEY_ALT_W);
  drive();
  EXPECT_EQ(read_file("BIG.BAK"), "other");
}

TEST_F(FileTest, SaveWritesCrLfAndClearsModified) {
  start("NEW.BAS");
  type("A\nB");
  key(KEY_ALT_W);
  drive();
  EXPECT_EQ(read_file("NEW.BAS"), "A\r\nB\r\n");
  EXPECT_FALSE(env_->text.modified(1));
  EXPECT_EQ(row(24), "Written ok");
  EXPECT_EQ(attr(24, 0), 0x70);
  EXPECT_FALSE(exists("KVNSAVE.$$$"));
}

// Typing into an empty text makes line 1 only when the line goes in: the
// line field then has to count it.
TEST_F(FileTest, SavingTheFirstTypedLineCountsIt) {
  start("NEW.BAS");
  type("A");
  EXPECT_EQ(row(0).substr(62, 4), "1/0 ");
  key(KEY_ALT_W);
  drive();
  EXPECT_EQ(read_file("NEW.BAS"), "A\r\n");
  EXPECT_EQ(row(0).substr(62, 4), "1/1 ");
}

TEST_F(FileTest, BackupReplacesOldBackup) {
  write_file("PROG.BAS", "old\r\n");
  write_file("PROG.BAK", "older\r\n");
  start("PROG.BAS");
  env_->options.opt_backup = 255;
  type("new ");
  key(KEY_ALT_W);
  drive();
  EXPECT_EQ(read_file("PROG.BAS"), "new old\r\n");
  EXPECT_EQ(read_file("PROG.BAK"), "old\r\n");
}

TEST_F(FileTest, FailedSavesKeepTheOldFile) {
  struct Case {
    const char* what;
    std::function<void(FakePlatform&)> fault;
    const char* message;
    bool backup;
  } cases[] = {
      {"disk full", [](FakePlatform& p) { p.disk_free = 3; }, "Error writing file. The old file is unchanged.", true},
      {"no permission", [](FakePlatform& p) { p.read_only_dir = true; }, "Error opening file.", false},
      {"read-only file", [](FakePlatform& p) { p.read_only.insert("PROG.BAS"); }, "Error opening file.", true},
      {"last rename refused", [](FakePlatform& p) { p.fail_rename_from = "KVNSAVE.$$$"; }, "Error opening file.", false},
  };
  for (auto& c : cases) {
    SetUp();
    write_file("PROG.BAS", "precious\r\n");
    start("PROG.BAS");
    env_->options.opt_backup = c.backup ? 255 : 0;
    type("changed ");
    c.fault(*pc_);
    key(KEY_ALT_W);
    drive();
    EXPECT_EQ(read_file("PROG.BAS"), "precious\r\n") << c.what;
    EXPECT_TRUE(env_->text.modified(1)) << c.what;
    EXPECT_EQ(row(24), c.message) << c.what;
    EXPECT_FALSE(exists("KVNSAVE.$$$")) << c.what;
    EXPECT_FALSE(exists("PROG.BAK")) << c.what;
  }
}

// Every way of leaving the text that offers to save it first: when that
// save fails, the user stays with the text, still marked modified.
TEST_F(FileTest, FailedSaveOnTheWayOutKeepsTheText) {
  struct Case {
    const char* what;
    std::vector<int> keys;
  } cases[] = {
      {"Alt-X", {KEY_ALT_X, 'y', 13}},
      {"Ctrl-K X", {11, 'X'}},
      {"File Exit", {KEY_ALT_F, 'E', 13, 'y', 13}},
      {"File New", {KEY_ALT_F, 'N', 13, 'y', 13}},
      {"Alt-L", {KEY_ALT_L, 'y', 13}},
  };
  for (auto& c : cases) {
    SetUp();
    write_file("PROG.BAS", "precious\r\n");
    write_file("OTHER.BAS", "other\r\n");
    start("PROG.BAS");
    type("changed ");
    pc_->read_only.insert("PROG.BAS");
    for (int k : c.keys) key(k);
    drive();
    EXPECT_FALSE(env_->exit_requested) << c.what;
    EXPECT_EQ(lines(), Lines{"changed precious"}) << c.what;
    EXPECT_EQ(env_->files.file_name, "PROG.BAS") << c.what;
    EXPECT_TRUE(env_->text.modified(1)) << c.what;
    EXPECT_EQ(row(24), "Error opening file.") << c.what;
    EXPECT_EQ(read_file("PROG.BAS"), "precious\r\n") << c.what;
  }
}

// The text holds only the start of BIG.BAS: a save that cannot keep the
// whole file as BIG.BAK first must leave BIG.BAS alone, and a new name that
// is the same file in other letters is still that file.
TEST_F(FileTest, PartialTextIsNeverSavedWithoutItsBackup) {
  std::string big;
  for (int i = 0; i < 200; ++i) big += "10 PRINT \"FILLER\"\r\n";
  struct Case {
    const char* what;
    std::function<void(FakePlatform&)> fault;
    std::vector<int> keys;
    bool saved;
  } cases[] = {
      {"read-only BIG.BAK", [](FakePlatform& p) { p.read_only.insert("BIG.BAK"); }, {KEY_ALT_W}, false},
      {"disk full for the copy", [](FakePlatform& p) { p.disk_free = 1400; }, {KEY_ALT_W}, false},
      {"renamed big.bas", [](FakePlatform&) {}, {KEY_ALT_N, 'b', 'i', 'g', 13, KEY_ALT_W}, true},
      {"renamed BIG.BAK, its own backup", [](FakePlatform&) {},
       {KEY_ALT_N, 'B', 'I', 'G', '.', 'B', 'A', 'K', 13, KEY_ALT_W}, false},
  };
  for (auto& c : cases) {
    SetUp();
    pc_->free_paragraphs = 512 + 64;  // a 1 KiB block
    write_file("BIG.BAS", big);
    write_file("BIG.BAK", "old backup");
    key(' ');  // answers the report's wait
    with_keys([&] { start("BIG.BAS"); });
    c.fault(*pc_);
    for (int k : c.keys) key(k);
    drive();
    if (c.saved) {
      EXPECT_EQ(read_file("BIG.BAK"), big) << c.what;
      EXPECT_EQ(row(24), "Written ok") << c.what;
    } else {
      EXPECT_EQ(read_file("BIG.BAS"), big) << c.what;
      EXPECT_EQ(read_file("BIG.BAK"), "old backup") << c.what;
      EXPECT_EQ(row(24), "Error writing backup. The old file is unchanged.") << c.what;
    }
    for (auto& [name, data] : pc_->files) EXPECT_NE(name.find("$$$"), 0u) << c.what;
    EXPECT_EQ(pc_->files.size(), 2u) << c.what << ": no scratch file left";
  }
}

// At every step of a save the file holds the old text or the new one, so a
// save cut short at any point never leaves the user without the file.
TEST_F(FileTest, SaveReplacesTheFileInOneStep) {
  for (bool backup : {false, true}) {
    SetUp();
    write_file("PROG.BAS", "old\r\n");
    start("PROG.BAS");
    env_->options.opt_backup = backup ? 255 : 0;
    type("new ");
    std::vector<std::string> seen;
    pc_->on_change = [&] { seen.push_back(exists("PROG.BAS") ? read_file("PROG.BAS") : "(missing)"); };
    key(KEY_ALT_W);
    drive();
    pc_->on_change = nullptr;
    for (auto& s : seen) EXPECT_TRUE(s == "old\r\n" || s == "new old\r\n") << s << (backup ? " with backup" : "");
    EXPECT_EQ(read_file("PROG.BAS"), "new old\r\n");
    if (backup) {
      EXPECT_EQ(read_file("PROG.BAK"), "old\r\n");
    }
  }
}

// What an interrupted save left behind may be the only copy of a text: a
// later save never reuses or deletes it, and loading a missing file says
// that it is there.
TEST_F(FileTest, LeftoversOfAnInterruptedSaveAreKept) {
  write_file("KVNSAVE.$$$", "newer text\r\n");
  write_file("KVNOLD.$$$", "older text\r\n");
  start("PROG.BAS");
  std::string said = row(24);
  EXPECT_TRUE(said == "Not found; KVNOLD.$$$ is left from an unfinished save" ||
              said == "Not found; KVNSAVE.$$$ is left from an unfinished save") << said;
  type("x");
  key(KEY_ALT_W);
  drive();
  EXPECT_EQ(row(24), "Written ok");
  EXPECT_EQ(read_file("PROG.BAS"), "x\r\n");
  EXPECT_EQ(read_file("KVNSAVE.$$$"), "newer text\r\n");
  EXPECT_EQ(read_file("KVNOLD.$$$"), "older text\r\n");
  EXPECT_FALSE(exists("KVNSAVE1.$$$"));
}

// A name DOS cannot take is refused with the reason instead of giving an
// empty text whose saves all fail; at start-up the text is then nameless,
// so the first save asks for a name.
TEST_F(FileTest, NameThatIsNoDosNameIsRefused) {
  std::string long_name = std::string(30, 'D') + "\\" + std::string(30, 'E') + "\\PROG.BAS";
  struct Case {
    std::string name, message;
  } cases[] = {
      {"MYPROGRAM.BAS", "Not a DOS file name (8.3): MYPROGRAM.BAS"},
      {"MY DIR\\X.BAS", "Not a DOS file name (8.3): MY DIR\\X.BAS"},
      {"A.B.C", "Not a DOS file name (8.3): A.B.C"},
      {long_name, ("File name too long: " + long_name).substr(0, 79)},
  };
  for (auto& c : cases) {
    SetUp();
    key(27);  // ends the start-up pause
    EXPECT_EQ(run({c.name}, false), 2) << c.name;
    EXPECT_EQ(row(24), c.message) << c.name;
    EXPECT_EQ(env_->files.file_name, "") << c.name;
    EXPECT_EQ(row(0).substr(31, 9), "[No File]") << c.name;

    SetUp();
    key(27);
    type("x");
    key(KEY_ALT_W);
    type("GOOD\n");
    run({c.name}, false);
    EXPECT_EQ(read_file("GOOD.BAS"), "x\r\n") << c.name;
  }
  // Typed names are refused the same way, and the text stays as it was.
  write_file("A.BAS", "a\r\n");
  start("A.BAS");
  key(KEY_ALT_N);
  type("TOOLONGNAME\n");
  key(KEY_ALT_L);
  type("ALSOTOOLONG\n");
  drive();
  EXPECT_EQ(env_->files.file_name, "A.BAS");
  EXPECT_EQ(lines(), Lines{"a"});
  EXPECT_EQ(row(24), "Not a DOS file name (8.3): ALSOTOOLONG.bas");
}

// A file that is there but cannot be read is not taken for a new one.
TEST_F(FileTest, UnreadableFileKeepsTheText) {
  write_file("A.BAS", "a\r\n");
  write_file("LOCKED.BAS", "secret\r\n");
  pc_->unreadable.insert("LOCKED.BAS");
  start("A.BAS");
  key(KEY_ALT_L);
  type("LOCKED\n");
  drive();
  EXPECT_EQ(lines(), Lines{"a"});
  EXPECT_EQ(env_->files.file_name, "A.BAS");
  EXPECT_EQ(row(24), "Access denied: LOCKED.bas");
}

TEST_F(FileTest, ReadInsertsBelowCursorLine) {
  write_file("TEN.BAS", file_of(numbered(10)));
  write_file("THREE.BAS", "x\r\ny\r\nz\r\n");
  start("TEN.BAS");
  for (int i = 0; i < 4; ++i) key(KEY_DOWN);
  key(KEY_ALT_A);
  type("THREE\n");
  drive();
  Lines l = lines();
  ASSERT_EQ(l.size(), 13u);
  EXPECT_EQ(l[5], "x");
  EXPECT_EQ(l[7], "z");
  EXPECT_EQ(l[8], "L6");
  EXPECT_EQ(line_no(), 5);
  EXPECT_EQ(row(6), "x");
  EXPECT_TRUE(env_->text.modified(1));
}

TEST_F(FileTest, ReadMissingFile) {
  start("TEST.BAS");
  key(KEY_ALT_A);
  type("NOPE\n");
  drive();
  EXPECT_EQ(row(24), "File not found");
  EXPECT_TRUE(lines().empty());
}

TEST_F(FileTest, NewNameKeepsText) {
  write_file("A.BAS", "a\r\n");
  start("A.BAS");
  key(KEY_ALT_N);
  type("B\n");
  drive();
  EXPECT_EQ(env_->files.file_name, "B.bas");
  EXPECT_EQ(lines(), Lines{"a"});
  EXPECT_FALSE(env_->text.modified(1));
  EXPECT_EQ(row(0).substr(31, 5), "B.bas");
}

TEST_F(FileTest, Print) {
  start("E.BAS");
  env_->files.file_print();
  EXPECT_EQ(pc_->printed, "");  // an empty text sends nothing, no form feed
  write_file("P.BAS", "A\tB\r\nC\r\n");
  env_->files.file_load("P.BAS");
  env_->files.file_print();
  EXPECT_EQ(pc_->printed, "A\tB\r\nC\r\n\f");
  EXPECT_EQ(row(24), "Printing Done");
}

TEST_F(FileTest, LoadAsksToSaveFirst) {
  write_file("A.BAS", "a\r\n");
  write_file("B.BAS", "b\r\n");
  start("A.BAS");
  type("x");
  key(KEY_ALT_L);
  keys({'y', 13});
  type("B.BAS\n");
  drive();
  EXPECT_EQ(read_file("A.BAS"), "xa\r\n");
  EXPECT_EQ(lines(), Lines{"b"});
}

}  // namespace kvn::test
