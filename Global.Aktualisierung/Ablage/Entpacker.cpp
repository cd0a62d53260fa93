#include "Global.Aktualisierung/Ablage/Entpacker.h"

#include <cstdint>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "Plattform/Deskriptor.h"
#include "Plattform/Fehler.h"
#include "Plattform/TarArchiv.h"
#include "Plattform/Text.h"
#include "Plattform/ZipArchiv.h"

namespace velmar::aktualisierung {

namespace fs = std::filesystem;
using dateien::Ordner;
using dateien::Teilpfad;

namespace {

constexpr std::size_t Puffergroesse = 64 * 1024;

constexpr std::uint32_t ArtMaske = 0170000;
constexpr std::uint32_t ArtOrdner = 0040000;
constexpr std::uint32_t ArtDatei = 0100000;

// A name as it can be shown: bytes that are not UTF-8 become U+FFFD.
std::string Lesbar(std::string_view name) { return text::AusUtf16(text::ZuUtf16(name)); }

[[noreturn]] void WirfEintrag(std::string_view name, std::string_view grund) {
  throw Fehler(Fehlerart::EinAusgabe, "Eintrag „" + Lesbar(name) + "“: " + std::string(grund));
}

Teilpfad Innen(std::string_view name) {
  std::optional<Teilpfad> pfad = Entpacker::Segmente(name);
  if (!pfad) WirfEintrag(name, "Der Pfad führt aus dem Zielordner hinaus.");
  return std::move(*pfad);
}

// The archive's bits, but a file stays readable and a folder usable for its owner, so
// that the rest of the intake (and the removal of the folder) can always work on them.
std::uint32_t Dateirechte(std::optional<std::uint32_t> modus) { return modus ? (*modus & 0777) | 0400 : 0666; }
std::uint32_t Ordnerrechte(std::optional<std::uint32_t> modus) { return modus ? (*modus & 0777) | 0700 : 0777; }

// Streams one member into a new file; `lies` fills the buffer and returns 0 at the end.
template <class Lies>
void SchreibeDatei(Ordner& ordner, const Teilpfad& pfad, std::uint32_t modus, std::vector<char>& puffer,
                   std::stop_token abbruch, Lies&& lies) {
  Ordner::NeueDatei datei = ordner.ErstelleDatei(pfad, modus);
  for (;;) {
    if (abbruch.stop_requested()) WirfAbbruch();
    const std::size_t gelesen = lies(puffer.data(), puffer.size());
    if (gelesen == 0) break;
    datei.Schreibe(puffer.data(), gelesen);
  }
  datei.Schliesse();
}

// ---- tar ----

// A link target that stays inside the folder holding the link, whatever other links
// there are: no ".." ever climbs, so even a chain of such links only descends.
bool LinkzielInnen(std::string_view ziel) { return !ziel.empty() && Entpacker::Segmente(ziel).has_value(); }

}  // namespace

std::optional<Teilpfad> Entpacker::Segmente(std::string_view name) {
  if (name.starts_with('/')) return std::nullopt;
  Teilpfad teile;
  while (!name.empty()) {
    const std::size_t schnitt = name.find('/');
    const std::string_view teil = name.substr(0, schnitt);
    name = schnitt == std::string_view::npos ? std::string_view() : name.substr(schnitt + 1);
    if (teil == "..") return std::nullopt;
    if (teil.empty() || teil == ".") continue;
    // A name the system would read as more than one segment (on Windows "C:\\x", "..\\x",
    // a stream "a:b") could lead anywhere.
    if (!Ordner::NameMoeglich(teil)) return std::nullopt;
    teile.emplace_back(teil);
  }
  return teile;
}

namespace {

// A ZIP member's path inside the folder, or the refusal of its name.
Teilpfad ZipPfad(const ZipArchiv::Eintrag& eintrag) {
  if (!eintrag.namenGueltig) WirfEintrag(eintrag.name, "Der Name ist kein gültiges UTF-8.");
  Teilpfad pfad = Innen(eintrag.name);
  if (!eintrag.ordner && pfad.empty()) WirfEintrag(eintrag.name, "Der Name ist leer.");
  return pfad;
}

// Only the permission bits of a file or folder count; a member that claims to be a
// link or a device is extracted as what its name says.
std::optional<std::uint32_t> ZipModus(const ZipArchiv::Eintrag& eintrag) {
  const std::uint32_t art = eintrag.unixModus.value_or(0) & ArtMaske;
  if (eintrag.unixModus && art == (eintrag.ordner ? ArtOrdner : ArtDatei)) return *eintrag.unixModus;
  return std::nullopt;
}

}  // namespace

// One member being written while the check reads it.
class Entpacker::Zugleich::Datei final : public Entpackziel::Mitglied {
 public:
  Datei(Zugleich& ziel, std::uint64_t index, Ordner ordner, Ordner::NeueDatei datei)
      : ziel_(ziel), index_(index), ordner_(std::move(ordner)), datei_(std::move(datei)) {}
  ~Datei() override {
    if (!erledigt_) ziel_.Abgebrochen();
  }
  void Schreibe(const char* daten, std::size_t anzahl) noexcept override {
    if (erledigt_) return;
    try {
      datei_.Schreibe(daten, anzahl);
    } catch (...) {
      Scheitere();
    }
  }
  void Fertig() noexcept override {
    if (erledigt_) return;
    try {
      datei_.Schliesse();
      erledigt_ = true;
      ziel_.Geschafft(index_);
    } catch (...) {
      Scheitere();
    }
  }

 private:
  void Scheitere() noexcept {
    erledigt_ = true;
    ziel_.Gescheitert(index_, std::current_exception());
  }
  Zugleich& ziel_;
  std::uint64_t index_;
  Ordner ordner_;
  Ordner::NeueDatei datei_;
  bool erledigt_ = false;
};

Entpacker::Zugleich::Zugleich(fs::path ziel, std::stop_token abbruch)
    : ziel_(std::move(ziel)), abbruch_(std::move(abbruch)) {}

bool Entpacker::Zugleich::Brauchbar() const {
  const std::lock_guard sperre(sperre_);
  return !angebrochen_;
}

void Entpacker::Zugleich::Geschafft(std::uint64_t index) {
  const std::lock_guard sperre(sperre_);
  fertig_.insert(index);
}

void Entpacker::Zugleich::Gescheitert(std::uint64_t index, std::exception_ptr fehler) {
  const std::lock_guard sperre(sperre_);
  fehler_.emplace(index, std::move(fehler));
}

void Entpacker::Zugleich::Abgebrochen() {
  const std::lock_guard sperre(sperre_);
  angebrochen_ = true;
}

// The folder entries, in order, before any file: each gets its own permission bits
// unless a member before it in the archive lies inside it (then, as when the members
// are taken one after the other, the folder is there already and stays as it is).
void Entpacker::Zugleich::Vorbereiten(const ZipArchiv& archiv) {
  Ordner ordner = Ordner::Oeffne(ziel_);
  std::unordered_set<std::string> schonDa;
  for (const ZipArchiv::Eintrag& eintrag : archiv.Eintraege()) {
    try {
      const Teilpfad pfad = ZipPfad(eintrag);
      if (eintrag.ordner && !pfad.empty() && !schonDa.contains(Ordner::Text(pfad)))
        ordner.ErstelleOrdner(pfad, Ordnerrechte(ZipModus(eintrag)));
      for (std::size_t n = 1; n <= pfad.size(); ++n)
        schonDa.insert(Ordner::Text(Teilpfad(pfad.begin(), pfad.begin() + static_cast<long>(n))));
      if (eintrag.ordner) Geschafft(eintrag.index);
    } catch (const Fehler&) {
      // Reported when Zip comes to it; a name refused here is refused there.
      if (eintrag.ordner) Gescheitert(eintrag.index, std::current_exception());
    }
  }
}

std::unique_ptr<Entpackziel::Mitglied> Entpacker::Zugleich::Beginne(const ZipArchiv& archiv,
                                                                    const ZipArchiv::Eintrag& eintrag) noexcept {
  try {
    std::call_once(ordnerGemacht_, [&] { Vorbereiten(archiv); });
    const Teilpfad pfad = ZipPfad(eintrag);
    Ordner ordner = Ordner::Oeffne(ziel_);
    Ordner::NeueDatei datei = ordner.ErstelleDatei(pfad, Dateirechte(ZipModus(eintrag)));
    return std::make_unique<Datei>(*this, eintrag.index, std::move(ordner), std::move(datei));
  } catch (...) {
    Gescheitert(eintrag.index, std::current_exception());
    return nullptr;
  }
}

void Entpacker::Zip(const ZipArchiv& archiv, const fs::path& ziel, std::stop_token abbruch, const Zugleich* vorab) {
  Ordner ordner = Ordner::Oeffne(ziel);
  std::vector<char> puffer(Puffergroesse);

  for (const ZipArchiv::Eintrag& eintrag : archiv.Eintraege()) {
    if (abbruch.stop_requested()) WirfAbbruch();
    if (vorab != nullptr) {
      const std::lock_guard sperre(vorab->sperre_);
      if (vorab->fertig_.contains(eintrag.index)) continue;
      if (auto fehler = vorab->fehler_.find(eintrag.index); fehler != vorab->fehler_.end())
        std::rethrow_exception(fehler->second);
    }
    const Teilpfad pfad = ZipPfad(eintrag);
    const std::optional<std::uint32_t> modus = ZipModus(eintrag);
    if (eintrag.ordner) {
      if (!pfad.empty()) ordner.ErstelleOrdner(pfad, Ordnerrechte(modus));
      continue;
    }
    ZipArchiv::Leser leser = archiv.Oeffne(eintrag);
    SchreibeDatei(ordner, pfad, Dateirechte(modus), puffer, abbruch,
                  [&leser](char* daten, std::size_t groesse) { return leser.Lies(daten, groesse); });
  }
}

void Entpacker::TarGz(const dateien::Deskriptor& datei, const fs::path& paket, const fs::path& ziel,
                      std::stop_token abbruch) {
  TarArchiv archiv(datei, paket);
  Ordner ordner = Ordner::Oeffne(ziel);
  std::vector<char> puffer(Puffergroesse);

  // Regular files extracted so far: the only acceptable targets of a hard link.
  std::unordered_set<std::string> dateienInnen;
  // Symbolic links wait until the end, so that no later member can be written through one.
  std::vector<std::pair<Teilpfad, std::string>> links;

  for (;;) {
    if (abbruch.stop_requested()) WirfAbbruch();
    const std::optional<TarArchiv::Eintrag> eintrag = archiv.Naechster();
    if (!eintrag) break;
    const std::string_view name = eintrag->name;
    const Teilpfad pfad = Innen(name);
    const bool ordnerSelbst = pfad.empty();

    switch (eintrag->art) {
      case TarArchiv::Art::Hartlink: {
        std::optional<Teilpfad> vorhanden = Segmente(eintrag->ziel);
        if (!vorhanden || vorhanden->empty()) WirfEintrag(name, "Die Verknüpfung zeigt aus dem Zielordner hinaus.");
        if (ordnerSelbst || dateienInnen.count(Ordner::Text(*vorhanden)) == 0)
          WirfEintrag(name, "Die Verknüpfung zeigt auf keine zuvor entpackte Datei.");
        ordner.ErstelleHartlink(pfad, *vorhanden);
        dateienInnen.insert(Ordner::Text(pfad));
        break;
      }
      case TarArchiv::Art::Ordner:
        if (!ordnerSelbst) ordner.ErstelleOrdner(pfad, Ordnerrechte(eintrag->rechte));
        break;
      case TarArchiv::Art::Datei:
        if (ordnerSelbst) WirfEintrag(name, "Der Name ist leer.");
        SchreibeDatei(ordner, pfad, Dateirechte(eintrag->rechte), puffer, abbruch,
                      [&archiv](char* daten, std::size_t groesse) { return archiv.Lies(daten, groesse); });
        dateienInnen.insert(Ordner::Text(pfad));
        break;
      case TarArchiv::Art::Link:
        if (!LinkzielInnen(eintrag->ziel)) WirfEintrag(name, "Die Verknüpfung zeigt aus dem Zielordner hinaus.");
        if (ordnerSelbst) WirfEintrag(name, "Der Name ist leer.");
        links.emplace_back(pfad, eintrag->ziel);
        break;
      case TarArchiv::Art::Anderes:
        WirfEintrag(name, "Geräte, FIFOs und Sockets werden nicht entpackt.");
    }
  }

  for (const auto& [pfad, linkziel] : links) {
    if (abbruch.stop_requested()) WirfAbbruch();
    ordner.ErstelleLink(pfad, linkziel);
  }
}

}  // namespace velmar::aktualisierung
