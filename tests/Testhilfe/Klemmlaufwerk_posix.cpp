/*
 * Speaks the kernel's FUSE protocol over /dev/fuse, so that a test decides when a read of a
 * mounted file gets its answer. Neu mounts the folder and starts one thread in Diene, which takes
 * requests one at a time and answers them from a map of files in memory. The test changes that map
 * through Lege, Klemme and StoereEinmal, under the same lock the server thread takes. A held read
 * is only a request number put aside without an answer, so the thread stays free for other
 * requests. Outside Linux, Neu gives null and the methods are empty.
 */
#include "Testhilfe/Klemmlaufwerk.h"

#if defined(__linux__)
#include <fcntl.h>
#include <linux/fuse.h>
#include <poll.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <map>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "Testhilfe/TempOrdner.h"

namespace velmar::test {

namespace fs = std::filesystem;

#if defined(__linux__)

// Shared by the test and the server thread: `sperre` guards the files, the held requests and
// `geloest`; `ende` is atomic because Diene reads it without the lock.
struct Klemmlaufwerk::Zustand {
  struct Datei {
    std::uint64_t knoten = 0;
    std::string inhalt;
    std::uint64_t geaendert = 0;  // seconds; one more at each Lege
    // Stays set after Loese: `geloest` switches the hang points of all files off together.
    std::optional<std::uint64_t> klemmeAb;
    std::optional<std::uint64_t> stoereAb;
    bool kurz = false;
    std::uint64_t geliefert = 0;
  };

  fs::path ordner;
  int geraet = -1;
  std::thread diener;
  // Set when the object goes: the server still answers until the kernel ends the
  // connection (the last file of the unmounted file system closed), at most `Nachlauf`.
  std::atomic<bool> ende{false};
  static constexpr auto Nachlauf = std::chrono::seconds(30);
  mutable std::mutex sperre;
  std::condition_variable gehalten;
  std::map<std::string, Datei> dateien;
  // The requests held, since when. A test that hangs on one (a fault in the code it
  // tests) gets an input/output error after a while: this process is the file
  // system's server, and a process killed while its own server holds a read of it
  // never ends.
  std::vector<std::pair<std::uint64_t, std::chrono::steady_clock::time_point>> haengend;
  static constexpr auto Hoechstens = std::chrono::seconds(30);
  bool geloest = false;

  // Header and content go out in one writev, because the device takes each write as one whole
  // answer. `fehler` is 0 or a negated errno. The length includes the 16 bytes of the header, so
  // 100 bytes of content give 116.
  void Antworte(std::uint64_t anfrage, int fehler, const void* inhalt = nullptr, std::size_t laenge = 0) const {
    fuse_out_header kopf{};
    kopf.len = static_cast<std::uint32_t>(sizeof kopf + laenge);
    kopf.error = fehler;
    kopf.unique = anfrage;
    iovec teile[2] = {{&kopf, sizeof kopf}, {const_cast<void*>(inhalt), laenge}};
    // A request the kernel gave up (an interrupted one) refuses its answer: nothing to do.
    (void)!::writev(geraet, teile, laenge > 0 ? 2 : 1);
  }

  // Call it with `sperre` held. Null also for the root, which has no entry in the map.
  Datei* Knoten(std::uint64_t knoten) {
    for (auto& [name, datei] : dateien)
      if (datei.knoten == knoten) return &datei;
    return nullptr;
  }

  // Attributes are never cached by the kernel: every look sees the file as it is now.
  static void Angaben(fuse_attr& a, std::uint64_t knoten, const Datei* datei) {
    a.ino = knoten;
    a.mode = datei ? (S_IFREG | 0644) : (S_IFDIR | 0755);
    a.nlink = datei ? 1 : 2;
    a.size = datei ? datei->inhalt.size() : 0;
    a.mtime = a.ctime = datei ? datei->geaendert : 1;
    a.blksize = 4096;
    // Counted in units of 512 bytes, rounded up: 513 bytes give 2.
    a.blocks = (a.size + 511) / 512;
  }

  // Cuts the wanted range to the file, then to the hang point, then to the fault point, so a read
  // across a point comes back short and the next one starts on it. With 10 bytes, `klemmeAb` 4 and
  // a read of 8 from 0, bytes 0 to 3 are served; the read from 4 is held.
  void Lies(const fuse_in_header& kopf, const fuse_read_in& lesen) {
    std::unique_lock halt(sperre);
    Datei* datei = Knoten(kopf.nodeid);
    if (!datei) return Antworte(kopf.unique, -ENOENT);
    const std::uint64_t groesse = datei->inhalt.size();
    std::uint64_t von = std::min<std::uint64_t>(lesen.offset, groesse);
    std::uint64_t bis = std::min<std::uint64_t>(von + lesen.size, groesse);
    if (datei->klemmeAb && !geloest) {
      // `von` is already cut to the size: a hang point equal to the size holds the read that would
      // find the end of the file, one beyond it holds nothing.
      if (von >= *datei->klemmeAb) {
        haengend.emplace_back(kopf.unique, std::chrono::steady_clock::now());
        gehalten.notify_all();
        return;
      }
      bis = std::min(bis, *datei->klemmeAb);
    }
    // A read that ends exactly at the fault point passes whole and leaves the fault armed.
    if (datei->stoereAb && bis > *datei->stoereAb) {
      if (von >= *datei->stoereAb) {
        const bool kurz = datei->kurz;
        datei->stoereAb.reset();
        if (!kurz) return Antworte(kopf.unique, -EIO);
        return Antworte(kopf.unique, 0);
      }
      bis = *datei->stoereAb;
    }
    // Counted before the answer goes out, so a reader that has its bytes finds them in Geliefert.
    datei->geliefert += bis - von;
    Antworte(kopf.unique, 0, datei->inhalt.data() + von, static_cast<std::size_t>(bis - von));
  }

  void Diene() {
    std::vector<char> puffer(FUSE_MIN_READ_BUFFER + 1024 * 1024);
    std::optional<std::chrono::steady_clock::time_point> bis;
    for (;;) {
      // A handle closed late (a read left behind that returns only now) still gets
      // its answer: a request that no server answers would never let its thread go.
      if (ende && !bis) bis = std::chrono::steady_clock::now() + Nachlauf;
      if (bis && std::chrono::steady_clock::now() > *bis) return;
      // A short poll instead of a blocking read, so that `ende` and overdue reads are noticed
      // while the kernel sends nothing.
      pollfd bereit{geraet, POLLIN, 0};
      if (::poll(&bereit, 1, 20) <= 0) {
        LoeseAlte();
        continue;
      }
      const ssize_t n = ::read(geraet, puffer.data(), puffer.size());
      // ENOENT means the request was withdrawn before it could be fetched; the connection itself
      // goes on.
      if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == ENOENT)) continue;
      // ENODEV: the kernel ended the connection.
      if (n < static_cast<ssize_t>(sizeof(fuse_in_header))) return;
      fuse_in_header kopf{};
      std::memcpy(&kopf, puffer.data(), sizeof kopf);
      const char* rest = puffer.data() + sizeof kopf;
      switch (kopf.opcode) {
        case FUSE_INIT: {
          fuse_init_out init{};
          init.major = FUSE_KERNEL_VERSION;
          init.minor = 31;
          init.max_write = 64 * 1024;
          init.max_readahead = 0;
          Antworte(kopf.unique, 0, &init, sizeof init);
          break;
        }
        case FUSE_LOOKUP: {
          const std::lock_guard halt(sperre);
          const auto gefunden = kopf.nodeid == FUSE_ROOT_ID ? dateien.find(rest) : dateien.end();
          if (gefunden == dateien.end()) {
            Antworte(kopf.unique, -ENOENT);
            break;
          }
          // The validity times stay zero, which is what makes the kernel ask again at each look.
          fuse_entry_out eintrag{};
          eintrag.nodeid = gefunden->second.knoten;
          Angaben(eintrag.attr, eintrag.nodeid, &gefunden->second);
          Antworte(kopf.unique, 0, &eintrag, sizeof eintrag);
          break;
        }
        case FUSE_GETATTR: {
          const std::lock_guard halt(sperre);
          const Datei* datei = Knoten(kopf.nodeid);
          if (!datei && kopf.nodeid != FUSE_ROOT_ID) {
            Antworte(kopf.unique, -ENOENT);
            break;
          }
          fuse_attr_out angaben{};
          Angaben(angaben.attr, kopf.nodeid, datei);
          Antworte(kopf.unique, 0, &angaben, sizeof angaben);
          break;
        }
        case FUSE_OPEN: {
          // Every read(2) comes here as it was made, past the page cache.
          fuse_open_out offen{};
          offen.open_flags = FOPEN_DIRECT_IO;
          // No file handle is given out: Lies finds the file by its node, so a file already open
          // sees the bytes of a later Lege.
          Antworte(kopf.unique, 0, &offen, sizeof offen);
          break;
        }
        case FUSE_READ: {
          fuse_read_in lesen{};
          std::memcpy(&lesen, rest, sizeof lesen);
          Lies(kopf, lesen);
          break;
        }
        case FUSE_FLUSH:
        case FUSE_RELEASE:
          Antworte(kopf.unique, 0);
          break;
        // None of these gets an answer. A held read that is interrupted therefore stays held until
        // LoeseAlle or LoeseAlte fails it.
        case FUSE_FORGET:
        case FUSE_BATCH_FORGET:
        case FUSE_INTERRUPT:
          break;
        default:
          Antworte(kopf.unique, -ENOSYS);
      }
    }
  }

  // Flag and list change under one lock: a read is either in the list and failed here, or comes
  // later and is not held.
  void LoeseAlle() {
    const std::lock_guard halt(sperre);
    geloest = true;
    for (const auto& [anfrage, seit] : haengend) Antworte(anfrage, -EIO);
    haengend.clear();
  }

  // The predicate also sends the answer, so an overdue request leaves the list with exactly one.
  // `geloest` stays as it is, and the next read at the hang point is held again.
  void LoeseAlte() {
    const std::lock_guard halt(sperre);
    const auto grenze = std::chrono::steady_clock::now() - Hoechstens;
    std::erase_if(haengend, [&](const auto& anfrage) {
      if (anfrage.second > grenze) return false;
      Antworte(anfrage.first, -EIO);
      return true;
    });
  }
};

std::unique_ptr<Klemmlaufwerk> Klemmlaufwerk::Neu(const fs::path& ordner) {
  if (::geteuid() != 0) return nullptr;
  auto zustand = std::make_unique<Zustand>();
  zustand->ordner = ordner;
  zustand->geraet = ::open("/dev/fuse", O_RDWR | O_CLOEXEC);
  if (zustand->geraet < 0) return nullptr;
  fs::create_directories(ordner);
  // The kernel ties the mount to this open descriptor; `rootmode` is octal and marks a directory.
  const std::string angaben = "fd=" + std::to_string(zustand->geraet) + ",rootmode=40000,user_id=0,group_id=0";
  if (::mount("velmar-klemme", ordner.c_str(), "fuse.velmar-klemme", MS_NOSUID | MS_NODEV, angaben.c_str()) != 0) {
    ::close(zustand->geraet);
    return nullptr;
  }
  // The pointer outlives the move below, since only the unique_ptr moves; the destructor joins the
  // thread before the object goes.
  Zustand* z = zustand.get();
  zustand->diener = std::thread([z] { z->Diene(); });
  return std::unique_ptr<Klemmlaufwerk>(new Klemmlaufwerk(std::move(zustand)));
}

Klemmlaufwerk::Klemmlaufwerk(std::unique_ptr<Zustand> zustand) : zustand_(std::move(zustand)) {}

// The order matters. Held reads fail first, because their callers keep files open and with them
// the connection. The detaching unmount works even with files open, and the thread goes on
// answering late closes. The device is closed only after the join, as Diene uses it to the end.
Klemmlaufwerk::~Klemmlaufwerk() {
  zustand_->LoeseAlle();
  ::umount2(zustand_->ordner.c_str(), MNT_DETACH);
  zustand_->ende = true;
  zustand_->diener.join();
  // The last handle of the connection: whatever still waits on it fails now.
  ::close(zustand_->geraet);
}

fs::path Klemmlaufwerk::Lege(const std::string& name, std::string inhalt) {
  const std::lock_guard halt(zustand_->sperre);
  auto [stelle, neu] = zustand_->dateien.try_emplace(name);
  // The entry is already in the map, so the first file gets FUSE_ROOT_ID + 1; no file is ever
  // removed, so no number comes twice.
  if (neu) stelle->second.knoten = FUSE_ROOT_ID + zustand_->dateien.size();
  stelle->second.inhalt = std::move(inhalt);
  stelle->second.geaendert += 1;
  stelle->second.geliefert = 0;
  return zustand_->ordner / name;
}

std::string Klemmlaufwerk::Verlege(const fs::path& datei, std::optional<std::uint64_t> klemmeAb) {
  const std::string name = datei.filename().string();
  // The bytes must be copied before the original is removed and the link takes its path.
  const fs::path ziel = Lege(name, Lies(datei));
  fs::remove(datei);
  fs::create_symlink(ziel, datei);
  if (klemmeAb) Klemme(name, *klemmeAb);
  return name;
}

void Klemmlaufwerk::Klemme(const std::string& name, std::uint64_t ab) {
  const std::lock_guard halt(zustand_->sperre);
  // The file must have been laid before: `at` throws for an unknown name.
  zustand_->dateien.at(name).klemmeAb = ab;
  // This also brings back the hang points of other files that Loese had switched off.
  zustand_->geloest = false;
}

void Klemmlaufwerk::StoereEinmal(const std::string& name, std::uint64_t ab, bool kurz) {
  const std::lock_guard halt(zustand_->sperre);
  auto& datei = zustand_->dateien.at(name);
  datei.stoereAb = ab;
  datei.kurz = kurz;
}

bool Klemmlaufwerk::WarteAufGehaltenes() {
  std::unique_lock halt(zustand_->sperre);
  return zustand_->gehalten.wait_for(halt, std::chrono::seconds(20), [&] { return !zustand_->haengend.empty(); });
}

void Klemmlaufwerk::Loese() { zustand_->LoeseAlle(); }

// Bytes read twice count twice; held and failed reads add nothing.
std::uint64_t Klemmlaufwerk::Geliefert(const std::string& name) const {
  const std::lock_guard halt(zustand_->sperre);
  return zustand_->dateien.at(name).geliefert;
}

#else

// Neu makes no object here, so these definitions only let the tests link.
struct Klemmlaufwerk::Zustand {};
std::unique_ptr<Klemmlaufwerk> Klemmlaufwerk::Neu(const fs::path&) { return nullptr; }
Klemmlaufwerk::Klemmlaufwerk(std::unique_ptr<Zustand> zustand) : zustand_(std::move(zustand)) {}
Klemmlaufwerk::~Klemmlaufwerk() = default;
fs::path Klemmlaufwerk::Lege(const std::string&, std::string) { return {}; }
std::string Klemmlaufwerk::Verlege(const fs::path&, std::optional<std::uint64_t>) { return {}; }
void Klemmlaufwerk::Klemme(const std::string&, std::uint64_t) {}
void Klemmlaufwerk::StoereEinmal(const std::string&, std::uint64_t, bool) {}
bool Klemmlaufwerk::WarteAufGehaltenes() { return false; }
void Klemmlaufwerk::Loese() {}
std::uint64_t Klemmlaufwerk::Geliefert(const std::string&) const { return 0; }

#endif

}  // namespace velmar::test
