#include "Global.Aktualisierung/Quellen/HttpsQuelle.h"

#include <algorithm>
#include <memory>
#include <utility>

#include "Global.Aktualisierung/Quellen/Bereichsantwort.h"
#include "Global.Aktualisierung/Quellen/Quellaufbau.h"
#include "Global.Aktualisierung/Quellen/Teilziel.h"
#include "Plattform/Fehler.h"
#include "Plattform/Text.h"
#include "Plattform/Warten.h"
#include "Plattform/Webadresse.h"

namespace velmar::aktualisierung {

namespace {

// Why a request gave no usable answer, for the log: the address (after redirects)
// and the cause in words, with libcurl's own description, which names the TLS
// check that failed or the name that did not resolve.
std::string Ursache(const HttpAntwort& http, const std::string& angefragt) {
  std::string grund;
  switch (http.fehler) {
    case HttpFehler::Keiner:
      grund = "HTTP-Status " + std::to_string(http.status);
      break;
    case HttpFehler::Unerreichbar:
      grund = "keine Verbindung";
      break;
    case HttpFehler::Abgerissen:
      grund = "Verbindung abgerissen";
      break;
    case HttpFehler::Zeitueberschreitung:
      grund = "keine Antwort in der Frist";
      break;
    case HttpFehler::ZuGross:
      grund = "Antwort zu gross";
      break;
    case HttpFehler::Unvollstaendig:
      grund = "Antwort unvollständig";
      break;
    case HttpFehler::Abgelehnt:
      grund = "Adresse oder Weiterleitung abgelehnt";
      break;
    case HttpFehler::Abgebrochen:
      grund = "abgebrochen";
      break;
  }
  if (!http.beschreibung.empty()) grund += " (" + http.beschreibung + ")";
  return text::Zitat(http.adresse.empty() ? angefragt : http.adresse) + ": " + grund;
}

// The reader writes an IPv4 host in every spelling ("0x7f.1", "2130706433") as four
// decimal numbers.
bool IstLoopbackV4(std::string_view host) {
  if (!host.starts_with("127.")) return false;
  int punkte = 0;
  bool ziffer = false;
  for (char c : host) {
    if (c == '.') {
      if (!ziffer) return false;
      ++punkte;
      ziffer = false;
    } else if (c >= '0' && c <= '9') {
      ziffer = true;
    } else {
      return false;
    }
  }
  return punkte == 3 && ziffer;
}

// This machine by name or address. The reader writes an IPv6 host in its shortest
// form, so every spelling of ::1 reads "[::1]".
bool IstLokal(std::string_view host) {
  return text::GleichOhneAsciiFall(host, "localhost") || text::GleichOhneAsciiFall(host, "loopback") ||
         host == "[::1]" || IstLoopbackV4(host);
}

// Segments of a safe relative path as one URL path: everything but unreserved
// characters and "/" percent-encoded, so that a file name never turns into a query.
std::string AlsUrlPfad(std::string_view relativ) {
  std::string pfad;
  for (const char zeichen : relativ) {
    const auto c = static_cast<unsigned char>(zeichen);
    const bool frei = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                      c == '.' || c == '_' || c == '~' || c == '/';
    if (frei) {
      pfad += zeichen;
    } else {
      pfad += '%';
      pfad += text::HexZiffer(c >> 4, true);
      pfad += text::HexZiffer(c, true);
    }
  }
  return pfad;
}

// The validator that pins a response's bytes: a strong ETag, else the Last-Modified
// date (a weak ETag may stand for other bytes, so If-Range must not carry it).
std::string Merkmal(const HttpAntwort& kopf) {
  if (!kopf.merkmal.empty() && !kopf.merkmal.starts_with("W/")) return kopf.merkmal;
  return kopf.geaendert;
}

}  // namespace

// One call in flight: stopped by the caller's token or by the end of the source,
// and counted so that the source waits for it before it goes.
class HttpsQuelle::Vorgang {
 public:
  Vorgang(HttpsQuelle& quelle, std::stop_token abbruch)
      : quelle_(quelle), vomAufrufer_(std::move(abbruch), Halt{&stop_}), vomEnde_(quelle.ende_.get_token(), Halt{&stop_}) {
    const std::lock_guard sperre(quelle_.sperre_);
    ++quelle_.laufend_;
  }
  ~Vorgang() {
    const std::lock_guard sperre(quelle_.sperre_);
    if (--quelle_.laufend_ == 0) quelle_.frei_.notify_all();
  }
  Vorgang(const Vorgang&) = delete;
  Vorgang& operator=(const Vorgang&) = delete;

  std::stop_token Token() const noexcept { return stop_.get_token(); }

 private:
  struct Halt {
    std::stop_source* stop;
    void operator()() const noexcept { stop->request_stop(); }
  };

  HttpsQuelle& quelle_;
  std::stop_source stop_;
  std::stop_callback<Halt> vomAufrufer_;
  std::stop_callback<Halt> vomEnde_;
};

HttpsQuelle::HttpsQuelle(std::string_view adresse, std::optional<HttpsTransport> transport, HttpsFristen fristen)
    : basis_(adresse),
      gleichzeitig_(std::max<std::size_t>(1, transport.value_or(HttpsTransport{}).Verbindungen)),
      bereicheJeAnfrage_(std::max<std::size_t>(1, transport.value_or(HttpsTransport{}).BereicheJeAnfrage)),
      fristen_(fristen),
      verbindungen_(gleichzeitig_) {
  PruefeAdresse(adresse);
  if (!basis_.ends_with('/')) basis_ += '/';

  HttpEinstellungen gemeinsam;
  if (transport) gemeinsam.zertifikate = transport->Zertifikate;
  // Redirects are held to the same rule as the base address.
  gemeinsam.erlaubt = &HttpsQuelle::Erlaubt;
  // "loopback" is local by the rule, so it must not reach a resolver or a hosts
  // file that could send it elsewhere; libcurl itself keeps "localhost" local.
  gemeinsam.verbindeZu = {"loopback::localhost:"};

  abfrage_ = gemeinsam;
  abfrage_.zeitlimit = fristen.Abfrage;
  abfrage_.hoechstens = Quellaufbau::HoechstText;

  download_ = std::move(gemeinsam);
  download_.stillstand = fristen.Stillstand;
  download_.laengePruefen = true;
}

HttpsQuelle::~HttpsQuelle() {
  ende_.request_stop();
  std::unique_lock sperre(sperre_);
  frei_.wait(sperre, [this] { return laufend_ == 0; });
}

bool HttpsQuelle::IstWebadresse(std::string_view text) {
  const std::optional<Webadresse> url = Webadresse::Lies(text);
  return url && (url->Schema == "https" || url->Schema == "http");
}

bool HttpsQuelle::Erlaubt(std::string_view adresse) {
  const std::optional<Webadresse> url = Webadresse::Lies(adresse);
  return url && (url->Schema == "https" || (url->Schema == "http" && IstLokal(url->Host)));
}

void HttpsQuelle::PruefeAdresse(std::string_view adresse) {
  if (adresse.empty()) WirfArgument("adresse");
  if (!Erlaubt(adresse)) throw Fehler(Fehlerart::Argument, std::string(Verboten));
}

std::string HttpsQuelle::Adresse(std::string_view relativ) const {
  // Resolved against the base as a relative reference, so a query or fragment of
  // the base address does not end up in front of the file name.
  const std::optional<Webadresse> basis = Webadresse::Lies(basis_);
  std::optional<Webadresse> url = basis ? basis->Aufgeloest(AlsUrlPfad(relativ)) : std::nullopt;
  if (!url) throw Fehler(Fehlerart::EinAusgabe, "Adresse „" + std::string(relativ) + "“ unter „" + basis_ + "“ ungültig");
  return std::move(url->Text);
}

Zielantwort HttpsQuelle::ZielAsync(const std::string& rid, std::stop_token abbruch) {
  const Vorgang vorgang(*this, std::move(abbruch));
  const std::stop_token stop = vorgang.Token();
  const Zielantwort antwort = Quellaufbau::FrageZiel(rid, [&](const std::string& relativ) {
    std::string text;
    const HttpAntwort http = HttpKlient::Hole(
        Adresse(relativ),
        [&text](const char* daten, std::size_t anzahl) {
          text.append(daten, anzahl);
          return true;
        },
        stop, abfrage_, verbindungen_);
    // A larger answer is no file of the layout: the empty text reads as malformed.
    if (http.fehler == HttpFehler::ZuGross) return Abruf::Gefunden({});
    if (http.fehler != HttpFehler::Keiner) return Abruf::Unerreichbar(Ursache(http, Adresse(relativ)));
    if (!http.Erfolg()) return Abruf::Fehlt(http.status == 404, Ursache(http, Adresse(relativ)));
    return Abruf::Gefunden(std::move(text));
  });
  if (!antwort.Erreicht && stop.stop_requested()) WirfAbbruch();
  return antwort;
}

bool HttpsQuelle::HolenAsync(const std::string& relativ, const std::filesystem::path& ziel,
                             std::optional<std::uint64_t> hoechstens, std::stop_token abbruch) {
  Holweise weise;
  weise.Hoechstens = hoechstens;
  return HoleAsync(relativ, ziel, weise, std::move(abbruch)).Geholt();
}

Holergebnis HttpsQuelle::HoleAsync(const std::string& relativ, const std::filesystem::path& ziel,
                                   const Holweise& weise, std::stop_token abbruch) {
  if (!Quellaufbau::Relativ(relativ)) return {};
  const Vorgang vorgang(*this, std::move(abbruch));
  const std::stop_token stop = vorgang.Token();
  const std::string adresse = Adresse(relativ);
  return Teilziel::HoleInVersuchen(ziel, weise, adresse, fristen_, stop,
                                   [&](Teilziel& teil) { return HoleEinmal(adresse, teil, stop); });
}

HttpsQuelle::Versuch HttpsQuelle::HoleEinmal(const std::string& adresse, Teilziel& teil, const std::stop_token& stop) {
  const std::uint64_t behalten = teil.Behalten();
  const std::string merkmal = teil.Merkmal();
  const bool fortsetzen = behalten > 0 && !merkmal.empty();
  HttpEinstellungen einstellungen = download_;
  einstellungen.hoechstens = teil.Hoechstens();
  if (fortsetzen) {
    einstellungen.bereiche = {{behalten, std::nullopt}};
    einstellungen.wennGleich = merkmal;
  }
  // The answer's headers decide whether its bytes continue the kept ones, replace
  // them, or are not taken at all.
  std::optional<std::uint64_t> grenze = teil.Hoechstens();
  bool fortgesetzt = false;
  bool unpassend = false;
  einstellungen.kopf = [&](const HttpAntwort& kopf) {
    if (kopf.status != 206) {
      teil.Neu(Merkmal(kopf), kopf.laenge);
      return true;
    }
    const std::optional<HttpInhaltsbereich>& b = kopf.bereich;
    const bool passt = fortsetzen && b && b->anfang == behalten && b->gesamt && b->ende == *b->gesamt &&
                       (!grenze || *b->gesamt <= *grenze) && (teil.Gesamt() == 0 || *b->gesamt == teil.Gesamt()) &&
                       Merkmal(kopf) == merkmal;
    if (!passt) {
      unpassend = true;
      return false;
    }
    teil.Weiter(*b->gesamt);
    grenze = b->gesamt;
    fortgesetzt = true;
    return true;
  };
  const HttpAntwort http = HttpKlient::Hole(
      adresse,
      [&](const char* daten, std::size_t anzahl) {
        // Not one byte beyond the bound, or beyond the whole length a 206 named.
        if (grenze && teil.Behalten() + anzahl > *grenze) return false;
        teil.Schreibe({daten, anzahl});
        return true;
      },
      stop, einstellungen, verbindungen_);

  if (unpassend) return Versuch::VonVorn;
  if (http.Erfolg()) {
    if (fortgesetzt && teil.Behalten() != *grenze) return Versuch::VonVorn;
    return Versuch::Fertig;
  }
  if (fortsetzen && http.status == 416) return Versuch::VonVorn;
  if (http.fehler == HttpFehler::Zeitueberschreitung) return Versuch::Stillstand;
  if (http.Fortsetzbar()) return Versuch::Abgerissen;
  if (http.fehler == HttpFehler::Unerreichbar) return Versuch::Unerreichbar;
  return Versuch::Gescheitert;
}

Bereichsausgang HttpsQuelle::HoleBereicheAsync(const std::string& relativ, const std::vector<Dateibereich>& bereiche,
                                               const Bereichsempfang& empfang, std::stop_token abbruch) {
  PruefeBereiche(bereiche);
  if (!Quellaufbau::Relativ(relativ)) return Bereichsausgang::Gescheitert;
  const Vorgang vorgang(*this, std::move(abbruch));
  const std::stop_token stop = vorgang.Token();
  try {
    const std::string adresse = Adresse(relativ);
    Bereichsantwort antwort(bereiche, empfang);
    int brueche = 0;
    while (!antwort.Fertig()) {
      const std::size_t jeAnfrage = einzelneBereiche_ ? 1 : bereicheJeAnfrage_;
      switch (HoleBereicheEinmal(adresse, antwort, jeAnfrage, stop)) {
        case Versuch::Fertig:
          break;
        case Versuch::VonVorn:
          return Bereichsausgang::NichtUnterstuetzt;
        case Versuch::Abgerissen:
        case Versuch::Stillstand:
          if (brueche == std::max(0, fristen_.Versuche)) return Bereichsausgang::Gescheitert;
          if (!fristen_.Pausiere(++brueche, stop)) WirfAbbruch();
          break;
        default:
          return Bereichsausgang::Gescheitert;
      }
    }
    return Bereichsausgang::Geliefert;
  } catch (const Fehler& fehler) {
    if (!fehler.IstEinAusgabeOderZugriff()) throw;
    if (stop.stop_requested()) WirfAbbruch();
    return Bereichsausgang::Gescheitert;
  }
}

HttpsQuelle::Versuch HttpsQuelle::HoleBereicheEinmal(const std::string& adresse, Bereichsantwort& antwort,
                                                     std::size_t jeAnfrage, const std::stop_token& stop) {
  const std::vector<Dateibereich> rest = antwort.Rest(jeAnfrage);
  const std::size_t erledigt = antwort.Erledigt();
  HttpEinstellungen einstellungen = download_;
  for (const Dateibereich& b : rest) einstellungen.bereiche.push_back({b.Anfang, b.Anfang + b.Laenge});
  bool ganz = false;
  bool unpassend = false;
  einstellungen.kopf = [&](const HttpAntwort& kopf) {
    if (kopf.status != 206) {
      ganz = true;  // the whole file: the server ignores ranges, or did for these
      return false;
    }
    if (std::optional<std::string> grenze = Bereichsantwort::Grenze(kopf.art))
      return antwort.BeginneMehrteilig(std::move(*grenze));
    if (kopf.bereich && kopf.bereich->gesamt && kopf.bereich->ende > kopf.bereich->anfang)
      return antwort.BeginneTeil(kopf.bereich->anfang, kopf.bereich->ende);
    unpassend = true;
    return false;
  };
  const HttpAntwort http = HttpKlient::Hole(
      adresse, [&](const char* daten, std::size_t anzahl) { return antwort.Nimm({daten, anzahl}); }, stop,
      einstellungen, verbindungen_);

  if (ganz && rest.size() > 1) {
    // Some servers serve one piece per request only.
    einzelneBereiche_ = true;
    return HoleBereicheEinmal(adresse, antwort, 1, stop);
  }
  if (ganz || unpassend || antwort.Unbrauchbar() || http.status == 416) return Versuch::VonVorn;
  // A whole answer must have brought every piece it was asked for.
  if (http.Erfolg()) return antwort.Erledigt() >= erledigt + rest.size() ? Versuch::Fertig : Versuch::VonVorn;
  if (http.fehler == HttpFehler::Zeitueberschreitung) return Versuch::Stillstand;
  if (http.Fortsetzbar()) return Versuch::Abgerissen;
  return Versuch::Gescheitert;
}

bool HttpsQuelle::BerichtAsync(const Starterbericht&, std::stop_token) { return false; }

}  // namespace velmar::aktualisierung
