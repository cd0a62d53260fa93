#include "Global.Aktualisierung/Quellen/HttpsQuelle.h"

#include <algorithm>
#include <memory>
#include <utility>

#include "Global.Aktualisierung/Quellen/Quellaufbau.h"
#include "Plattform/Fehler.h"
#include "Plattform/Text.h"
#include "Plattform/Webadresse.h"
#include "Plattform/Zieldatei.h"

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
  if (!Quellaufbau::Relativ(relativ)) return false;
  const Vorgang vorgang(*this, std::move(abbruch));
  const std::stop_token stop = vorgang.Token();
  // A failure that comes with a stop request was the stop.
  const auto gescheitert = [&stop] {
    if (stop.stop_requested()) WirfAbbruch();
    return false;
  };

  HttpEinstellungen einstellungen = download_;
  einstellungen.hoechstens = hoechstens;
  try {
    // Created with the first byte of a 2xx body: a failure status leaves an existing target alone.
    std::optional<dateien::Zieldatei> datei;
    const HttpAntwort http = HttpKlient::Hole(
        Adresse(relativ),
        [&](const char* daten, std::size_t anzahl) {
          if (!datei) datei.emplace(ziel);
          datei->Schreibe({daten, anzahl});
          return true;
        },
        stop, einstellungen, verbindungen_);
    if (!http.Erfolg()) return gescheitert();
    if (!datei) datei.emplace(ziel);
    datei->Schliesse();
    return !http.laenge || *http.laenge == datei->Geschrieben();
  } catch (const Fehler& fehler) {
    if (!fehler.IstEinAusgabeOderZugriff()) throw;
    return gescheitert();
  }
}

bool HttpsQuelle::BerichtAsync(const Starterbericht&, std::stop_token) { return false; }

}  // namespace velmar::aktualisierung
