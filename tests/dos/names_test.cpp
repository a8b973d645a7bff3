/*
 * Checks how DOS file names are turned into the fixed 11-byte form, eight for the name and three
 * for the extension, padded with blanks. The form from to_fcb_name feeds both fcb_match and
 * device_for_name, while visible_host_name goes the other way, from a host name to the name
 * programs see.
 */
#include <gtest/gtest.h>

#include "pc/dos/dos_names.h"

namespace kvn {
namespace {

TEST(DosNames, ElevenByteForm) {
  struct Case { const char* name; bool wild; bool ok; const char* fcb; };
  // A star fills the rest of its own part with question marks, so "AB*.T?T" gives AB and six of
  // them, then T?T.
  const Case cases[] = {
      {"readme.txt", false, true, "README  TXT"},
      {"A", false, true, "A          "},
      {"NAME.", false, true, "NAME       "},
      {"12345678.123", false, true, "12345678123"},
      {"123456789", false, false, ""},
      {"A.1234", false, false, ""},
      {"A.B.C", false, false, ""},
      {".TXT", false, false, ""},
      {"", false, false, ""},
      {"A B", false, false, ""},
      {"A+B", false, false, ""},
      {"*.*", false, false, ""},
      {"*.*", true, true, "???????????"},
      {"AB*.T?T", true, true, "AB??????T?T"},
      {"A*B", true, false, ""},  // nothing may follow a star in its part
  };
  for (const Case& c : cases) {
    FcbName f;
    bool ok = to_fcb_name(c.name, c.wild, f);
    EXPECT_EQ(ok, c.ok) << c.name;
    // A wrongly accepted name fails once above, without a second failure over its bytes.
    if (ok && c.ok) {
      EXPECT_EQ(std::string(f.data(), 11), c.fcb) << c.name;
    }
  }
}

TEST(DosNames, HostNamesVisibleToPrograms) {
  struct Case { const char* host; const char* dos; };
  // An empty result means the file is hidden: "long_name" has nine characters, "html" four.
  const Case cases[] = {
      {"readme.txt", "README.TXT"}, {"Makefile", "MAKEFILE"}, {"a.b", "A.B"},
      {"long_name.txt", ""},        {"x.html", ""},           {".hidden", ""},
      {"trail.", ""},               {"caf\xc3\xa9.txt", ""},  {"two.dots.c", ""},
      {"sp ace.txt", ""},           {"..", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(visible_host_name(c.host), c.dos) << c.host;
}

TEST(DosNames, WildcardsAndDevices) {
  FcbName pat, name;
  to_fcb_name("*.BAS", true, pat);
  to_fcb_name("PROG.BAS", false, name);
  EXPECT_TRUE(fcb_match(pat, name));
  to_fcb_name("PROG.BA", false, name);
  EXPECT_FALSE(fcb_match(pat, name));
  // The pattern's name part is one question mark and seven blanks, so the B of AB meets a blank
  // and fails.
  to_fcb_name("?.BAS", true, pat);
  to_fcb_name("AB.BAS", false, name);
  EXPECT_FALSE(fcb_match(pat, name));
  struct Case { const char* name; DosDevice dev; };
  // The extension plays no part, and CONFIG is no match for CON.
  for (Case c : {Case{"CON", DosDevice::kCon}, Case{"nul.txt", DosDevice::kNul},
                 Case{"LPT1", DosDevice::kPrn}, Case{"PRN.DAT", DosDevice::kPrn},
                 Case{"COM1", DosDevice::kAux}, Case{"CONFIG.SYS", DosDevice::kNone},
                 Case{"LPT9", DosDevice::kNone}}) {
    to_fcb_name(c.name, false, name);
    EXPECT_EQ(device_for_name(name), c.dev) << c.name;
  }
}

}  // namespace
}  // namespace kvn
