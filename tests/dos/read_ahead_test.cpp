// Reads served from blocks read ahead must give exactly the file's bytes,
// whatever the pieces, seeks and handles, and whoever changed the file.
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
