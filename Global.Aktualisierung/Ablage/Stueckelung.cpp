#include "Global.Aktualisierung/Ablage/Stueckelung.h"

#include <algorithm>
#include <array>
#include <memory>
#include <thread>

#include "Plattform/Reihenarbeit.h"
#include "Plattform/Fehler.h"
#include "Plattform/Sha256.h"

namespace velmar::aktualisierung {

namespace {

// splitmix64 from a fixed seed: the table is part of the format and never changes.
constexpr std::array<std::uint64_t, 256> Zahlen = [] {
  std::array<std::uint64_t, 256> zahlen{};
  std::uint64_t x = 0x76656C6D61722D31ull;  // "velmar-1"
  for (std::uint64_t& zahl : zahlen) {
    x += 0x9E3779B97F4A7C15ull;
    std::uint64_t z = x;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    zahl = z ^ (z >> 31);
  }
  return zahlen;
}();

// Read and scanned at a time; the pieces found in it are hashed before the next.
constexpr std::size_t Block = 8 * 1024 * 1024;
// A part of a block scanned by one thread is never smaller than this.
constexpr std::size_t Abschnitt = 1024 * 1024;

struct Kandidat {
  std::uint64_t ende;  // the piece would end here (exclusive), as a place in the file
  bool streng;         // also the stricter test holds
};

// The candidates among bytes[von, bis); the hash starts from `h` (the one before
// `von`) and is left as the one after `bis`.
void Suche(const unsigned char* bytes, std::size_t von, std::size_t bis, std::uint64_t basis, std::uint64_t& h,
           std::vector<Kandidat>& aus) {
  for (std::size_t i = von; i < bis; ++i) {
    h = (h << 1) + Zahlen[bytes[i]];
    if ((h & Stueckelung::Locker) == 0) aus.push_back({basis + i + 1, (h & Stueckelung::Streng) == 0});
  }
}

// The hash at the place `von` from the 64 bytes before it, which are all it depends on.
std::uint64_t Vorlauf(const unsigned char* bytes, std::size_t von) {
  std::uint64_t h = 0;
  for (std::size_t i = von - std::min<std::size_t>(von, 64); i < von; ++i) h = (h << 1) + Zahlen[bytes[i]];
  return h;
}

std::size_t Faeden(std::size_t faeden) {
  if (faeden > 0) return faeden;
  return std::clamp<std::size_t>(std::thread::hardware_concurrency(), 1, 8);
}

// The cutting of one stream, fed block by block.
class Schneider {
 public:
  Schneider(bool ganz, std::size_t faeden) : ganz_(ganz), faeden_(Faeden(faeden)) {}

  // Bytes [anfang_ of the buffer..] hold the stream from `anfangDesPuffers`:
  // the piece begun before and `neu` new bytes behind it.
  void Nimm(const unsigned char* puffer, std::uint64_t anfangDesPuffers, std::size_t neu, std::size_t alt,
            bool letzter, std::stop_token abbruch) {
    const std::uint64_t blockanfang = anfangDesPuffers + alt;
    const std::uint64_t blockende = blockanfang + neu;

    // The candidates, part by part on several threads.
    const std::size_t teile = std::clamp<std::size_t>(neu / Abschnitt, 1, faeden_);
    std::vector<std::vector<Kandidat>> gefunden(teile);
    std::vector<std::uint64_t> hashe(teile);
    const auto grenze = [&](std::size_t t) { return alt + neu * t / teile; };
    // The steps never fail; a cancellation raises.
    static_cast<void>(ErledigeInReihe(
        teile, teile,
        [&](std::size_t t, std::stop_token) -> Fehlermeldung {
          std::uint64_t h = t == 0 ? h_ : Vorlauf(puffer, grenze(t));
          Suche(puffer, grenze(t), grenze(t + 1), anfangDesPuffers, h, gefunden[t]);
          hashe[t] = h;
          return {};
        },
        abbruch));
    h_ = hashe.back();

    // The cuts, one after the other.
    const std::size_t vorher = stuecke_.size();
    const auto schneide = [&](std::uint64_t ende) { stuecke_.push_back({start_, ende - start_, {}}); start_ = ende; };
    for (const std::vector<Kandidat>& teil : gefunden) {
      for (const Kandidat& k : teil) {
        while (k.ende - start_ > Stueckelung::Hoechst) schneide(start_ + Stueckelung::Hoechst);
        const std::uint64_t laenge = k.ende - start_;
        if (laenge < Stueckelung::Mindest || (laenge < Stueckelung::Mittel && !k.streng)) continue;
        schneide(k.ende);
      }
    }
    while (blockende - start_ >= Stueckelung::Hoechst) schneide(start_ + Stueckelung::Hoechst);
    if (letzter && blockende > start_) schneide(blockende);

    // The new pieces' hashes and the whole file's, at once.
    const std::size_t neue = stuecke_.size() - vorher;
    const std::size_t ganzschritt = ganz_ ? 1 : 0;
    static_cast<void>(ErledigeInReihe(
        neue + ganzschritt, faeden_,
        [&](std::size_t i, std::stop_token) -> Fehlermeldung {
          if (i < ganzschritt) {
            gesamt_.Fuege(puffer + alt, neu);
            return {};
          }
          Stueck& s = stuecke_[vorher + i - ganzschritt];
          Sha256 hash;
          hash.Fuege(puffer + (s.Anfang - anfangDesPuffers), static_cast<std::size_t>(s.Laenge));
          s.Sha256 = hash.HexText();
          return {};
        },
        abbruch));
  }

  // Where the piece begun but not yet ended starts.
  std::uint64_t Offen() const noexcept { return start_; }

  Stueckung Ende() {
    Stueckung s{std::move(stuecke_), {}};
    if (ganz_) s.Sha256 = gesamt_.HexText();
    return s;
  }

 private:
  bool ganz_;
  std::size_t faeden_;
  std::uint64_t h_ = 0;
  std::uint64_t start_ = 0;
  std::vector<Stueck> stuecke_;
  Sha256 gesamt_;
};

}  // namespace

std::uint64_t Stueckelung::Zahl(unsigned char byte) noexcept { return Zahlen[byte]; }

Stueckung Stueckelung::VonDatei(const dateien::Deskriptor& datei, const std::filesystem::path& name, bool ganz,
                                std::stop_token abbruch, std::size_t faeden) {
  Schneider schneider(ganz, faeden);
  // The piece begun in one block is carried to the front of the buffer for the next.
  const auto puffer = std::make_unique_for_overwrite<unsigned char[]>(Hoechst + Block);
  std::uint64_t gelesenBis = 0;
  std::size_t alt = 0;
  for (;;) {
    if (abbruch.stop_requested()) WirfAbbruch();
    std::size_t neu = 0;
    while (neu < Block) {
      const std::size_t n = datei.LiesAn(puffer.get() + alt + neu, Block - neu, gelesenBis + neu, name);
      if (n == 0) break;
      neu += n;
    }
    const bool letzter = neu < Block;
    const std::uint64_t anfang = gelesenBis - alt;
    schneider.Nimm(puffer.get(), anfang, neu, alt, letzter, abbruch);
    gelesenBis += neu;
    if (letzter) return schneider.Ende();
    const std::size_t bleibt = static_cast<std::size_t>(gelesenBis - schneider.Offen());
    std::copy(puffer.get() + (alt + neu - bleibt), puffer.get() + alt + neu, puffer.get());
    alt = bleibt;
  }
}

Stueckung Stueckelung::VonBytes(std::string_view bytes, bool ganz, std::size_t faeden) {
  Schneider schneider(ganz, faeden);
  schneider.Nimm(reinterpret_cast<const unsigned char*>(bytes.data()), 0, bytes.size(), 0, true, {});
  return schneider.Ende();
}

}  // namespace velmar::aktualisierung
