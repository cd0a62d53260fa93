#include "Plattform/Lesewache.h"

#include <pthread.h>
#include <sys/vfs.h>

#include <algorithm>
#include <array>

#include "Plattform/Griffzugang_posix.h"

namespace velmar::dateien {

bool Lesewache::KannHaengen(const Deskriptor& datei) noexcept {
  // The file systems of local disks and of memory (statfs magic numbers); anything
  // else, a share or FUSE among them, may hang.
  static constexpr std::array<unsigned long, 16> Lokal = {
      0xEF53,      // ext2, ext3, ext4
      0x58465342,  // XFS
      0x9123683E,  // btrfs
      0x01021994,  // tmpfs
      0x858458F6,  // ramfs
      0x794C7630,  // overlayfs
      0xF2F52010,  // F2FS
      0xCA451A4E,  // bcachefs
      0x2FC12FC1,  // ZFS
      0x4D44,      // FAT
      0x2011BAB0,  // exFAT
      0x7366746E,  // NTFS (ntfs3)
      0x5346544E,  // NTFS (ntfs-3g reports FUSE; the old driver this)
      0x9660,      // ISO 9660
      0x73717368,  // SquashFS
      0x15013346,  // UDF
  };
  struct statfs angaben {};
  if (::fstatfs(Nummer(datei), &angaben) != 0) return true;
  const auto art = static_cast<unsigned long>(angaben.f_type) & 0xFFFFFFFFul;
  return std::find(Lokal.begin(), Lokal.end(), art) == Lokal.end();
}

}  // namespace velmar::dateien

namespace velmar::dateien::intern {

// A blocked read of a hung share waits in the kernel for the server and nothing
// else: NFS since Linux 2.6.25 and SMB give way to fatal signals only, so there is
// nothing to end it with here; the worker waits for the system.
std::intptr_t EigenerFaden() noexcept { return 0; }
void GibFadenFrei(std::intptr_t) noexcept {}
void BrichAb(std::intptr_t) noexcept {}

void BeiAbspaltung(void (*vorher)(), void (*eltern)(), void (*kind)()) noexcept {
  ::pthread_atfork(vorher, eltern, kind);
}

}  // namespace velmar::dateien::intern
