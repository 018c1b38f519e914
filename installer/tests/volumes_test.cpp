/*
 * Mount table lines go in as text and come out as the volumes the installer may offer, and the
 * tests below hold the rules on that path. The first runs a whole table through the installed test
 * table, the second feeds single entries to the parser with no table. The last two need neither:
 * one checks the order in which network, lock and space decide a status, the other the 16-bit name
 * record a volume is shown by.
 */
#include <gtest/gtest.h>

#include "installer/GeneratedPict.h"
#include "installer/tests/VolumeTable.h"

namespace {

TEST(MountTable, PseudoSkippedNetworkAndLockedTold) {
  VolumeTable t;
  const std::string local = t.add("disk");
  const std::string nfs = t.add("nfs", "nfs4", "rw", 1, "server:/export");
  const std::string smb = t.add("share", "fuseblk", "rw", 1, "//server/share");
  const std::string ro = t.add("cdrom", "iso9660", "ro,nosuid");
  t.addLine("proc /proc proc rw 0 0");
  t.addLine("tmpfs /run tmpfs rw 0 0");
  t.addLine("garbage");
  t.addLine("/dev/sda1 /etc/hostname ext4 rw 0 0");  // a file bound over a file is no volume
  t.add("disk");  // mounted over: still one volume
  t.install();
  std::vector<MountedVolume> v;
  ASSERT_TRUE(FSGetMountedVolumes(&v));
  // Nine lines went in. The proc, tmpfs, garbage and file-bound lines drop out and the second
  // "disk" merges with the first, which leaves four, in the order of the table.
  ASSERT_EQ(v.size(), 4u);
  EXPECT_EQ(v[0].mountPath, local);
  EXPECT_EQ(v[0].name, "disk");
  EXPECT_FALSE(v[0].network || v[0].readOnly);
  EXPECT_TRUE(v[1].network);  // by type
  EXPECT_TRUE(v[2].network);  // by source
  EXPECT_EQ(v[3].mountPath, ro);
  EXPECT_TRUE(FSVolumeIsReadOnly(v[3]));
  EXPECT_FALSE(v[3].network);
  (void)nfs;
  (void)smb;
}

TEST(MountTable, EscapedBlanksInPaths) {
  MountedVolume v;
  ASSERT_TRUE(VolumeFromMountEntry("/dev/sdb1", "/media/My Disk", "vfat", "rw", &v));
  EXPECT_EQ(v.name, "My Disk");
  EXPECT_FALSE(VolumeFromMountEntry("sysfs", "/sys", "sysfs", "rw", &v));
  EXPECT_FALSE(VolumeFromMountEntry("x", "relative", "ext4", "rw", &v));
}

TEST(VolumeStatusRules, ByLockNetworkAndSpace) {
  const struct {
    bool locked, network;
    uint64_t free;
    int64_t needed;
    uint8_t want;
  } cases[] = {
      {false, false, 7000000, 7000000, kHDDUsable},   // exactly enough
      {false, false, 6999999, 7000000, kHDDTooSmall}, // one byte short
      {true, false, 1ULL << 40, 7000000, kHDDLocked},
      {true, true, 1ULL << 40, 7000000, kHDDNetwork}, // network wins over locked
      {false, true, 0, 7000000, kHDDNetwork},
      {false, false, 0, 0, kHDDUsable},               // no requirement
      {false, false, 0, -5, kHDDUsable},
      {false, false, 5ULL << 30, 6LL << 30, kHDDTooSmall},  // beyond 32 bits
  };
  for (const auto& c : cases)
    EXPECT_EQ(VolumeStatus(c.locked, c.network, c.free, c.needed), c.want) << c.free << " " << c.needed;
}

TEST(VolumeNames, Utf16RoundTripWithinTheRecord) {
  _HDDInfo info;
  SetHDDName(&info, "Daten \xC3\xA4\xF0\x9F\x92\xBE");
  // Six ASCII units, one for the a-umlaut and a surrogate pair for the emoji make 9, while the
  // same text is 12 bytes of UTF-8.
  EXPECT_EQ(info.nameLength, 9u);  // the disk emoji takes two units
  EXPECT_EQ(HDDName(info), "Daten \xC3\xA4\xF0\x9F\x92\xBE");
  // A name too long for the record is cut, not refused: 300 units become 255.
  SetHDDName(&info, std::string(300, 'x'));
  EXPECT_EQ(info.nameLength, 255u);
}

}  // namespace
