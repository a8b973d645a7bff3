// Reads served from blocks read ahead must give exactly the file's bytes,
// whatever the pieces, seeks and handles, and whoever changed the file.
#include <sys/stat.h>

#include <ctime>
#include <functional>

#include "tests/dos/dos_fixture.h"

namespace kvn::test {
namespace {

class ReadAheadTest : public DosTest {
 protected:
  void SetUp() override {
    DosTest::SetUp();
    start_process();
  }

 public:
  Dos& dos() { return *dos_; }
  DosRegs int21(uint16_t ax, uint16_t bx = 0) {
    DosRegs r;
    r.bx = bx;
    return call(ax, r);
  }
  uint16_t create(const std::string& name) {
    uint16_t h = 0;
    EXPECT_EQ(dos_->create(name, 0, h), DosError::kNone) << name;
    return h;
  }
  uint16_t open(const std::string& name, uint8_t mode) {
    uint16_t h = 0;
    EXPECT_EQ(dos_->open(name, mode, h), DosError::kNone) << name;
    return h;
  }
  std::string read(uint16_t h, uint16_t n) {
    std::string buf(n, '\0');
    uint16_t done = 0;
    EXPECT_EQ(dos_->read(h, buf.data(), n, done), DosError::kNone);
    buf.resize(done);
    return buf;
  }
  void seek(uint16_t h, uint32_t pos) {
    uint32_t at = 0;
    EXPECT_EQ(dos_->seek(h, int32_t(pos), 0, at), DosError::kNone);
  }
  void write(uint16_t h, const std::string& data) {
    uint16_t done = 0;
    EXPECT_EQ(dos_->write(h, data.data(), uint16_t(data.size()), done), DosError::kNone);
    EXPECT_EQ(done, data.size());
  }
};

// A file of several blocks read in pieces that start and end anywhere: at
// and across block edges, larger than a block, after seeks back and
// forward, at and past the end.
TEST_F(ReadAheadTest, PiecesGiveTheFileAsItIs) {
  std::string data;
  for (int i = 0; i < 30000; ++i) data += char('!' + (i * 7 + i / 91) % 90);
  write_host(drive_ / "DATA.BIN", data);
  uint16_t h = open("DATA.BIN", 0);
  struct Step {
    int64_t seek_to;  // -1: read on from where the last read ended
    uint16_t count;
  };
  const Step steps[] = {
      {-1, 128},   {-1, 128},  {-1, 8000},    {-1, 128},  {-1, 1},     {-1, 20000},
      {100, 50},   {-1, 128},  {8190, 4},     {-1, 8192}, {-1, 16385}, {29990, 128},
      {-1, 128},   {0, 30000}, {40000, 128},  {-1, 128},  {8192, 0},   {-1, 3},
  };
  uint32_t pos = 0;
  for (const Step& s : steps) {
    if (s.seek_to >= 0) {
      seek(h, uint32_t(s.seek_to));
      pos = uint32_t(s.seek_to);
    }
    std::string want = pos < data.size() ? data.substr(pos, s.count) : "";
    EXPECT_EQ(read(h, s.count), want) << "at " << pos << ", " << s.count << " bytes";
    pos += uint32_t(want.size());
  }
  // A duplicate handle reads on from the shared position.
  uint16_t copy = 0;
  ASSERT_EQ(dos_->duplicate(h, copy), DosError::kNone);
  seek(h, 5000);
  EXPECT_EQ(read(h, 10), data.substr(5000, 10));
  EXPECT_EQ(read(copy, 10), data.substr(5010, 10));
}

// A handle that has read a file sees every change to it made through DOS
// since: through itself, another handle, or a create that empties it.
TEST_F(ReadAheadTest, ChangesThroughAnyHandleAreSeenByTheNextRead) {
  struct Case {
    const char* name;
    std::function<void(ReadAheadTest&, uint16_t reader)> change;
    const char* then;  // the file from its start afterwards
  };
  const Case cases[] = {
      {"write through the reader",
       [](ReadAheadTest& t, uint16_t r) {
         t.seek(r, 2);
         t.write(r, "XY");
       },
       "01XY456789"},
      {"write through another handle",
       [](ReadAheadTest& t, uint16_t) {
         uint16_t w = t.open("F.TXT", 1);
         t.seek(w, 8);
         t.write(w, "zzz");
       },
       "01234567zzz"},
      {"truncation through another handle",
       [](ReadAheadTest& t, uint16_t) {
         uint16_t w = t.open("F.TXT", 2);
         t.seek(w, 3);
         t.write(w, "");
       },
       "012"},
      {"create of the same name",
       [](ReadAheadTest& t, uint16_t) {
         t.write(t.create("F.TXT"), "new");
       },
       "new"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    write_host(drive_ / "F.TXT", "0123456789");
    uint16_t r = open("F.TXT", 2);
    EXPECT_EQ(read(r, 4), "0123");
    c.change(*this, r);
    seek(r, 0);
    EXPECT_EQ(read(r, 100), c.then);
    EXPECT_EQ(read_host(drive_ / "F.TXT"), c.then);
    dos_->close(r);
  }
}

// A file changed on the host behind DOS's back is read afresh once the
// blocks are dropped (the machine drops them at each tick).
TEST_F(ReadAheadTest, DroppedBlocksReadTheHostFileAgain) {
  write_host(drive_ / "HOST.TXT", "before");
  uint16_t h = open("HOST.TXT", 0);
  EXPECT_EQ(read(h, 3), "bef");
  write_host(drive_ / "HOST.TXT", "AFTER!");
  dos_->drop_read_ahead();
  EXPECT_EQ(read(h, 3), "ER!");
}

}  // namespace
}  // namespace kvn::test

namespace kvn::test {
namespace {

// Writes that DOS holds reach the host file in the order programs made
// them, and by every point where someone else could look at the file.
// DOS holds writes that go on a run of them, so the tests write a byte at a
// time.
class WriteBehindTest : public ReadAheadTest {
 public:
  void stream(uint16_t h, const std::string& text) {
    for (char c : text) write(h, std::string(1, c));
  }
};

TEST_F(WriteBehindTest, EveryLookAtTheFileFindsTheBytesWritten) {
  struct Case {
    const char* name;
    std::function<void(WriteBehindTest&, uint16_t writer, uint16_t other)> look;
  };
  const Case cases[] = {
      {"close of a duplicate",
       [](WriteBehindTest& t, uint16_t h, uint16_t) {
         uint16_t copy = 0;
         ASSERT_EQ(t.dos().duplicate(h, copy), DosError::kNone);
         EXPECT_EQ(t.dos().close(copy), DosError::kNone);
       }},
      {"disk reset", [](WriteBehindTest& t, uint16_t, uint16_t) { t.int21(0x0D00); }},
      {"commit of the handle",
       [](WriteBehindTest& t, uint16_t h, uint16_t) {
         EXPECT_FALSE(t.int21(0x6800, h).carry());
         DosRegs bad = t.int21(0x6800, 99);
         EXPECT_TRUE(bad.carry());
         EXPECT_EQ(bad.ax, 6);
       }},
      {"size through another handle",
       [](WriteBehindTest& t, uint16_t, uint16_t other) {
         uint32_t end = 0;
         EXPECT_EQ(t.dos().seek(other, 0, 2, end), DosError::kNone);
         EXPECT_EQ(end, 5u);
       }},
      {"read through another handle",
       [](WriteBehindTest& t, uint16_t, uint16_t other) { EXPECT_EQ(t.read(other, 9), "hello"); }},
      {"find first",
       [](WriteBehindTest& t, uint16_t, uint16_t) {
         FindData d;
         EXPECT_EQ(t.dos().find_first("W.TXT", 0, d), DosError::kNone);
         EXPECT_EQ(d.size(), 5u);
       }},
      {"the machine's flush", [](WriteBehindTest& t, uint16_t, uint16_t) { t.dos().flush_writes(); }},
      {"end of the program", [](WriteBehindTest& t, uint16_t, uint16_t) { t.int21(0x4C00); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    start_process();
    uint16_t h = create("W.TXT");
    uint16_t other = open("W.TXT", 0);
    stream(h, "hello");
    c.look(*this, h, other);
    EXPECT_EQ(read_host(drive_ / "W.TXT"), "hello");
  }
}

// Bytes held by one handle go out before another handle's write, read,
// truncation or create of the same file acts on it.
TEST_F(WriteBehindTest, HandlesOnOneFileActInTheProgramsOrder) {
  uint16_t a = create("O.TXT");
  uint16_t b = open("O.TXT", 2);
  stream(a, "aaaaaaaaaa");
  seek(b, 2);
  stream(b, "BBBBBB");  // after a's bytes, and holding its last ones
  seek(a, 6);
  stream(a, "xx");  // after b's
  seek(b, 0);
  EXPECT_EQ(read(b, 20), "aaBBBBxxaa");
  stream(a, "dddddd");
  seek(b, 4);
  write(b, "");  // the file ends at 4, after a's bytes went out
  seek(b, 0);
  EXPECT_EQ(read(b, 20), "aaBB");
  stream(a, "zz");
  uint16_t c = create("O.TXT");  // empties it, after a's bytes went out
  write(c, "new");
  dos_->close(a);
  dos_->close(b);
  dos_->close(c);
  EXPECT_EQ(read_host(drive_ / "O.TXT"), "new");
}

// A file's time set through a handle stays when the handle is closed, and
// a closed file keeps no space beyond its end.
TEST_F(WriteBehindTest, TimeSetAndSpaceGivenBackAtClose) {
  uint16_t h = create("T.TXT");
  for (int i = 0; i < 40; ++i) write(h, std::string(100, char('a' + i % 26)));
  uint16_t time = uint16_t(13 << 11 | 45 << 5 | 10), date = uint16_t(21 << 9 | 7 << 5 | 4);
  EXPECT_EQ(dos_->set_file_time(h, time, date), DosError::kNone);
  EXPECT_EQ(dos_->close(h), DosError::kNone);
  struct stat st;
  ASSERT_EQ(::stat((drive_ / "T.TXT").c_str(), &st), 0);
  EXPECT_EQ(st.st_size, 4000);
  std::tm tm{};
  tm.tm_year = 101;
  tm.tm_mon = 6;
  tm.tm_mday = 4;
  tm.tm_hour = 13;
  tm.tm_min = 45;
  tm.tm_sec = 20;
  tm.tm_isdst = -1;
  EXPECT_EQ(st.st_mtime, std::mktime(&tm));
  uint16_t s = create("S.TXT");
  stream(s, "small");
  EXPECT_EQ(dos_->close(s), DosError::kNone);
  ASSERT_EQ(::stat((drive_ / "S.TXT").c_str(), &st), 0);
  EXPECT_LE(st.st_blocks * 512, 8192);
}

}  // namespace
}  // namespace kvn::test
