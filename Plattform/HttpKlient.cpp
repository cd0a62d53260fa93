#include "Plattform/HttpKlient.h"

#include <curl/curl.h>

#include <algorithm>
#include <exception>
#include <memory>
#include <mutex>

#include "Plattform/Fehler.h"
#include "Plattform/Netzumgebung.h"
#include "Plattform/Pfadtext.h"
#include "Plattform/Text.h"

namespace velmar {

namespace {

using Uhr = std::chrono::steady_clock;

struct EasyFreigabe {
  void operator()(CURL* h) const noexcept { curl_easy_cleanup(h); }
};
struct MultiFreigabe {
  void operator()(CURLM* h) const noexcept { curl_multi_cleanup(h); }
};
struct UrlFreigabe {
  void operator()(CURLU* h) const noexcept { curl_url_cleanup(h); }
};
// Strings handed out by libcurl have to go back through curl_free, not free or delete.
struct CurlTextFreigabe {
  void operator()(char* s) const noexcept { curl_free(s); }
};
using Easy = std::unique_ptr<CURL, EasyFreigabe>;
using Multi = std::unique_ptr<CURLM, MultiFreigabe>;
using Url = std::unique_ptr<CURLU, UrlFreigabe>;
using CurlText = std::unique_ptr<char, CurlTextFreigabe>;
struct ListenFreigabe {
  void operator()(curl_slist* l) const noexcept { curl_slist_free_all(l); }
};
using Liste = std::unique_ptr<curl_slist, ListenFreigabe>;

// libcurl answers a failed allocation with a null handle or list.
template <class T>
T* Vorhanden(T* zeiger) {
  if (zeiger == nullptr) throw Fehler(Fehlerart::EinAusgabe, "libcurl hat keinen Speicher.");
  return zeiger;
}

// If the initialisation throws, the once_flag stays unset and the next request tries again.
void InitialisiereCurl() {
  static std::once_flag einmal;
  std::call_once(einmal, [] {
    if (curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK)
      throw Fehler(Fehlerart::EinAusgabe, "libcurl lässt sich nicht initialisieren.");
  });
}

bool IstErfolg(long status) noexcept { return status >= 200 && status <= 299; }
// Other 3xx codes such as 300 and 304 are not followed; they end as an ordinary answer with their
// status.
bool IstUmleitung(long status) noexcept {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// Why a transfer was stopped from inside the callbacks or the wait loop.
enum class Halt { Nein, NachKopf, ZuGross, Senke, Ausnahme, Stillstand, Stop };

// The state of one request (all its redirects) shared with the callbacks.
struct Lauf {
  Lauf(const HttpSenke& s, const HttpEinstellungen& e, std::stop_token t, CURL* h)
      : senke(s), einstellungen(e), stop(std::move(t)), easy(h) {}

  // Both are references, so the sink and the settings must outlive the request. easy is null until
  // Hole has created the handle.
  const HttpSenke& senke;
  const HttpEinstellungen& einstellungen;
  std::stop_token stop;
  CURL* easy;

  // Of the current response.
  long status = 0;
  bool kopfFertig = false;
  std::optional<std::string> ort;
  std::optional<std::uint64_t> laenge;
  std::string merkmal, geaendert, art, inhaltsbereich;
  // Not reset between redirects, but BeiDaten counts only data of a 2xx response, so the bodies of
  // redirects never enter it.
  std::uint64_t empfangen = 0;
  // Set just before a callback makes libcurl abort, or by the wait loop; Hole sets it back before
  // each transfer.
  Halt halt = Halt::Nein;
  std::exception_ptr ausnahme;
  // Starts with the request and moves on with each header line and block of data, so a connection
  // that never gets an answer counts as a stall too.
  Uhr::time_point letzteAktivitaet = Uhr::now();
  const std::optional<netz::Proxy> proxy = netz::ProxyDesNutzers();
  // UTF-8, the form OpenSSL opens a file name in on every system.
  const std::string zertifikate = dateien::Utf8(einstellungen.zertifikate);

  void NeueAntwort() {
    status = 0;
    kopfFertig = false;
    ort.reset();
    laenge.reset();
    merkmal.clear();
    geaendert.clear();
    art.clear();
    inhaltsbereich.clear();
  }

  // Keeps the value of a header the caller learns about.
  void Merke(std::string_view name, std::string_view wert) {
    struct Kopf {
      std::string_view name;
      std::string Lauf::*ziel;
    };
    static constexpr Kopf gemerkt[] = {{"etag", &Lauf::merkmal},
                                       {"last-modified", &Lauf::geaendert},
                                       {"content-type", &Lauf::art},
                                       {"content-range", &Lauf::inhaltsbereich}};
    if (text::GleichOhneAsciiFall(name, "location")) {
      ort = std::string(wert);
      return;
    }
    for (const Kopf& kopf : gemerkt)
      if (text::GleichOhneAsciiFall(name, kopf.name)) this->*kopf.ziel = std::string(wert);
  }

  // Strictly greater: exactly at the limit the transfer still goes on. Without a limit it never
  // counts as stalled.
  bool Steht(Uhr::time_point jetzt) const {
    return einstellungen.stillstand && jetzt - letzteAktivitaet > *einstellungen.stillstand;
  }
};

std::optional<long> StatusAusZeile(std::string_view zeile) {
  // "HTTP/1.1 200 OK", "HTTP/2 404"
  auto leer = zeile.find(' ');
  // Three characters must follow the space. In "HTTP/2 404" the space is at 6 and the size is 10,
  // which is just enough, and the loop builds 4, 40, 404. "HTTP/2 40" has size 9 and yields
  // nothing, which the caller turns into status 0.
  if (leer == std::string_view::npos || zeile.size() < leer + 4) return std::nullopt;
  long wert = 0;
  for (std::size_t i = leer + 1; i < leer + 4; ++i) {
    if (zeile[i] < '0' || zeile[i] > '9') return std::nullopt;
    wert = wert * 10 + (zeile[i] - '0');
  }
  return wert;
}

// What the headers of the current response say.
void Kopf(HttpAntwort& antwort, const Lauf& lauf) {
  antwort.status = lauf.status;
  antwort.laenge = lauf.laenge;
  antwort.merkmal = lauf.merkmal;
  antwort.geaendert = lauf.geaendert;
  antwort.art = lauf.art;
  antwort.bereich = HttpInhaltsbereich::Lies(lauf.inhaltsbereich);
}

// The caller's judgement of a 2xx response's headers, if it asked for one.
bool KopfGefaellt(Lauf& lauf) {
  if (!lauf.einstellungen.kopf) return true;
  try {
    HttpAntwort kopf;
    Kopf(kopf, lauf);
    if (lauf.einstellungen.kopf(kopf)) return true;
    lauf.halt = Halt::Senke;
  } catch (...) {
    lauf.ausnahme = std::current_exception();
    lauf.halt = Halt::Ausnahme;
  }
  return false;
}

// The end of the final header block is where the response is judged: a status
// that is not 2xx, or a declared length beyond the limit, stops before the body,
// and so does the caller's own judgement.
bool KopfEnde(Lauf& lauf) {
  if (lauf.status < 200) return true;  // an interim response; the real one follows
  lauf.kopfFertig = true;
  curl_off_t laenge = -1;
  if (curl_easy_getinfo(lauf.easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &laenge) == CURLE_OK && laenge >= 0)
    lauf.laenge = static_cast<std::uint64_t>(laenge);
  if (!IstErfolg(lauf.status)) {
    lauf.halt = Halt::NachKopf;
    return false;
  }
  if (lauf.einstellungen.hoechstens && lauf.laenge && *lauf.laenge > *lauf.einstellungen.hoechstens) {
    lauf.halt = Halt::ZuGross;
    return false;
  }
  return KopfGefaellt(lauf);
}

std::size_t BeiKopfzeile(char* daten, std::size_t groesse, std::size_t anzahl, void* nutzer) {
  auto& lauf = *static_cast<Lauf*>(nutzer);
  const std::size_t n = groesse * anzahl;
  lauf.letzteAktivitaet = Uhr::now();
  std::string_view zeile(daten, n);
  if (zeile.starts_with("HTTP/")) {
    lauf.NeueAntwort();
    lauf.status = StatusAusZeile(zeile).value_or(0);
    return n;
  }
  if (zeile == "\r\n" || zeile == "\n") return KopfEnde(lauf) ? n : 0;
  const auto doppelpunkt = zeile.find(':');
  if (doppelpunkt != std::string_view::npos)
    lauf.Merke(zeile.substr(0, doppelpunkt), text::Trimme(zeile.substr(doppelpunkt + 1)));
  return n;
}

std::size_t BeiDaten(char* daten, std::size_t groesse, std::size_t anzahl, void* nutzer) {
  auto& lauf = *static_cast<Lauf*>(nutzer);
  const std::size_t n = groesse * anzahl;
  if (n == 0) return 0;
  lauf.letzteAktivitaet = Uhr::now();
  // Data without a finished 2xx header is not passed on. halt stays Nein here, so Hole reports the
  // failure by curl's own code.
  if (!lauf.kopfFertig || !IstErfolg(lauf.status)) return 0;
  // Tested before the sink is called, so the sink never receives more than the limit. With a limit
  // of 100, 90 received and a block of 20, 110 exceeds it and the sink keeps its 90. This also
  // covers responses that declare no length.
  if (lauf.einstellungen.hoechstens && lauf.empfangen + n > *lauf.einstellungen.hoechstens) {
    lauf.halt = Halt::ZuGross;
    return 0;
  }
  // An exception must not pass through libcurl's C code. It is stored here and Hole rethrows it
  // after the transfer.
  try {
    if (!lauf.senke(daten, n)) {
      lauf.halt = Halt::Senke;
      return 0;
    }
  } catch (...) {
    lauf.ausnahme = std::current_exception();
    lauf.halt = Halt::Ausnahme;
    return 0;
  }
  // Counted only after the sink has accepted the block.
  lauf.empfangen += n;
  return n;
}

// A nonzero result aborts the transfer. libcurl calls this while it is working; Uebertrage makes
// the same two tests between its steps.
int BeiFortschritt(void* nutzer, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  auto& lauf = *static_cast<Lauf*>(nutzer);
  if (lauf.stop.stop_requested()) {
    lauf.halt = Halt::Stop;
    return 1;
  }
  if (lauf.Steht(Uhr::now())) {
    lauf.halt = Halt::Stillstand;
    return 1;
  }
  return 0;
}

// Runs one transfer of the easy handle; ends early on a stop request or a stall,
// which the wait is woken for at once.
CURLcode Uebertrage(CURLM* multi, Lauf& lauf) {
  if (curl_multi_add_handle(multi, lauf.easy) != CURLM_OK) return CURLE_FAILED_INIT;
  CURLcode ergebnis = CURLE_OK;
  for (;;) {
    int laufend = 0;
    if (curl_multi_perform(multi, &laufend) != CURLM_OK) {
      ergebnis = CURLE_FAILED_INIT;
      break;
    }
    if (laufend == 0) {
      int rest = 0;
      // The multi handle carries a single transfer, so the finished message found here is the one
      // for this request.
      while (CURLMsg* nachricht = curl_multi_info_read(multi, &rest))
        if (nachricht->msg == CURLMSG_DONE) ergebnis = nachricht->data.result;
      break;
    }
    const auto jetzt = Uhr::now();
    // A stop request takes precedence over a stall, as it is thrown while a stall is returned as a
    // timeout.
    if (lauf.stop.stop_requested()) lauf.halt = Halt::Stop;
    else if (lauf.Steht(jetzt)) lauf.halt = Halt::Stillstand;
    if (lauf.halt == Halt::Stop || lauf.halt == Halt::Stillstand) {
      ergebnis = CURLE_ABORTED_BY_CALLBACK;
      break;
    }
    // Waits at most one second, less when a stall is due sooner. With a limit of 30 s and the last
    // activity 29.6 s ago, 400 ms remain and the wait is 401 ms: the extra one makes the strict
    // comparison in Steht true on waking. After only 5 s the computed 25001 ms is cut to 1000.
    auto warte = std::chrono::milliseconds(1000);
    if (lauf.einstellungen.stillstand) {
      auto bisStillstand = std::chrono::ceil<std::chrono::milliseconds>(
          lauf.letzteAktivitaet + *lauf.einstellungen.stillstand - jetzt);
      warte = std::clamp(bisStillstand + std::chrono::milliseconds(1), std::chrono::milliseconds(1), warte);
    }
    // Returns early on network activity, or when the stop callback in Hole calls
    // curl_multi_wakeup.
    curl_multi_poll(multi, nullptr, 0, static_cast<int>(warte.count()), nullptr);
  }
  // The easy handle must be detached before it can be added again for the next redirect. The
  // connection stays in the multi handle and can be reused.
  curl_multi_remove_handle(multi, lauf.easy);
  return ergebnis;
}

// A failure yields an empty text, which is neither "http" nor "https", so Hole refuses the
// address.
std::string Schema(CURLU* url) {
  char* teil = nullptr;
  if (curl_url_get(url, CURLUPART_SCHEME, &teil, 0) != CURLUE_OK) return {};
  CurlText besitz(teil);
  return text::AsciiKlein(teil);
}

// "https://host:443": the connections that can serve an address lead there.
std::string Ursprung(CURLU* url) {
  std::string ursprung;
  for (const CURLUPart teil : {CURLUPART_SCHEME, CURLUPART_HOST, CURLUPART_PORT}) {
    char* text = nullptr;
    if (curl_url_get(url, teil, &text, teil == CURLUPART_PORT ? CURLU_DEFAULT_PORT : 0) != CURLUE_OK) return {};
    const CurlText besitz(text);
    ursprung += teil == CURLUPART_SCHEME ? "" : teil == CURLUPART_HOST ? "://" : ":";
    ursprung += text::AsciiKlein(text);
  }
  return ursprung;
}

std::optional<std::string> GanzeAdresse(CURLU* url) {
  char* teil = nullptr;
  if (curl_url_get(url, CURLUPART_URL, &teil, 0) != CURLUE_OK) return std::nullopt;
  CurlText besitz(teil);
  return std::string(teil);
}

// The caller's own rule for an address about to be asked, if it gave one.
bool Erlaubt(const HttpEinstellungen& einstellungen, const std::string& adresse) {
  return !einstellungen.erlaubt || einstellungen.erlaubt(adresse);
}

HttpFehler FehlerVon(CURLcode code) {
  switch (code) {
    case CURLE_OPERATION_TIMEDOUT:
      return HttpFehler::Zeitueberschreitung;
    case CURLE_PARTIAL_FILE:
      return HttpFehler::Unvollstaendig;
    case CURLE_RECV_ERROR:
    case CURLE_SEND_ERROR:
    case CURLE_GOT_NOTHING:
      return HttpFehler::Abgerissen;
    case CURLE_UNSUPPORTED_PROTOCOL:
    case CURLE_URL_MALFORMAT:
      return HttpFehler::Abgelehnt;
    default:
      return HttpFehler::Unerreichbar;
  }
}

// libcurl keeps the addresses of lauf and fehlertext, so both must outlive the handle. These
// options are set once and hold for all redirects; only the URL and the remaining time change per
// transfer.
void Richte(CURL* easy, Lauf& lauf, char* fehlertext) {
  curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
  if (const std::optional<std::string>& daten = lauf.einstellungen.postDaten) {
    // libcurl does not copy the data, so it must stay unchanged until the request ends. The
    // explicit size lets it contain null bytes.
    curl_easy_setopt(easy, CURLOPT_POSTFIELDS, daten->data());
    curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(daten->size()));
  } else {
    curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
  }
  curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  // Redirects are followed here, so that each target is checked before it is asked.
  curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
  // A certificate file given by the caller takes precedence; the system's store is then not
  // requested.
  if (!lauf.einstellungen.zertifikate.empty()) {
    // libcurl takes a narrow name (the system's own path type is wide on Windows).
    curl_easy_setopt(easy, CURLOPT_CAINFO, lauf.zertifikate.c_str());
  } else if (netz::NutztSystemzertifikate()) {
    // OpenSSL's own chain check with the system's trusted roots (Windows'
    // certificate store): the same verifier on every system.
    curl_easy_setopt(easy, CURLOPT_SSL_OPTIONS, static_cast<long>(CURLSSLOPT_NATIVE_CA));
  }
  // The user's proxy where the system keeps it apart from the environment
  // (Windows' settings); libcurl itself reads https_proxy and no_proxy.
  if (lauf.proxy) {
    curl_easy_setopt(easy, CURLOPT_PROXY, lauf.proxy->adresse.c_str());
    curl_easy_setopt(easy, CURLOPT_NOPROXY, lauf.proxy->ausnahmen.c_str());
  }
  // Without this, a proxy's "200" reply to CONNECT would reach BeiKopfzeile and be taken for the
  // server's response.
  curl_easy_setopt(easy, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
  curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, fehlertext);
  curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &BeiKopfzeile);
  curl_easy_setopt(easy, CURLOPT_HEADERDATA, &lauf);
  curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &BeiDaten);
  curl_easy_setopt(easy, CURLOPT_WRITEDATA, &lauf);
  // Progress calls are off by default; BeiFortschritt would never run without this.
  curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, &BeiFortschritt);
  curl_easy_setopt(easy, CURLOPT_XFERINFODATA, &lauf);
}

bool IstWebschema(std::string_view schema) noexcept { return schema == "http" || schema == "https"; }

// The scheme of the first address, set into `url`; empty for an address libcurl cannot read.
std::string AusgangsSchema(CURLU* url, const std::string& adresse) {
  if (adresse.find('\0') != std::string::npos) return {};
  if (curl_url_set(url, CURLUPART_URL, adresse.c_str(), 0) != CURLUE_OK) return {};
  return Schema(url);
}

// A value that came from a server (a validator) must not end the header line it goes into.
bool KopfzeilenSauber(const HttpEinstellungen& einstellungen) {
  return std::none_of(einstellungen.wennGleich.begin(), einstellungen.wennGleich.end(),
                      [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; });
}

Liste AlsListe(const std::vector<std::string>& zeilen) {
  Liste liste;
  for (const std::string& zeile : zeilen) {
    // On failure the list so far stays with its owner.
    curl_slist* laenger = Vorhanden(curl_slist_append(liste.get(), zeile.c_str()));
    static_cast<void>(liste.release());
    liste.reset(laenger);
  }
  return liste;
}

// "bytes=0-99,500-": each piece with its last byte, an open one to the end.
std::string Bereichskopf(const std::vector<HttpBytebereich>& bereiche) {
  std::string kopf = "Range: bytes=";
  for (std::size_t i = 0; i < bereiche.size(); ++i) {
    const HttpBytebereich& b = bereiche[i];
    if (i > 0) kopf += ',';
    kopf += std::to_string(b.anfang) + '-';
    if (b.ende) kopf += std::to_string(*b.ende - 1);
  }
  return kopf;
}

// The headers the request adds: the body's type of a POST, the pieces asked for.
std::vector<std::string> Kopfzeilen(const HttpEinstellungen& einstellungen) {
  std::vector<std::string> zeilen;
  if (einstellungen.postDaten) zeilen.push_back("Content-Type: " + einstellungen.postArt);
  if (!einstellungen.bereiche.empty()) {
    zeilen.push_back(Bereichskopf(einstellungen.bereiche));
    if (!einstellungen.wennGleich.empty()) zeilen.push_back("If-Range: " + einstellungen.wennGleich);
  }
  return zeilen;
}

// The deadline of a whole request over all its redirects, when it has one.
class Frist {
 public:
  explicit Frist(const std::optional<std::chrono::milliseconds>& limit)
      : befristet_(limit.has_value()), ende_(befristet_ ? Uhr::now() + *limit : Uhr::time_point::max()) {}

  // Gives the next transfer what is left; false when nothing is.
  bool GibRest(CURL* easy) const {
    if (!befristet_) return true;
    const auto rest = std::chrono::ceil<std::chrono::milliseconds>(ende_ - Uhr::now());
    if (rest.count() <= 0) return false;
    curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, static_cast<long>(rest.count()));
    return true;
  }

 private:
  bool befristet_;
  Uhr::time_point ende_;
};

// The verdict on a transfer that was not stopped after its headers.
HttpFehler Urteil(const Lauf& lauf, CURLcode code) {
  switch (lauf.halt) {
    case Halt::ZuGross:
      return HttpFehler::ZuGross;
    case Halt::Senke:
      return HttpFehler::Abgebrochen;
    case Halt::Stillstand:
      return HttpFehler::Zeitueberschreitung;
    default:
      if (code != CURLE_OK) return FehlerVon(code);
      if (lauf.einstellungen.laengePruefen && lauf.laenge && *lauf.laenge != lauf.empfangen)
        return HttpFehler::Unvollstaendig;
      return HttpFehler::Keiner;
  }
}

// What the caller learns of the transfer that just ended.
void Uebernimm(HttpAntwort& antwort, const Lauf& lauf, CURLcode code, const char* fehlertext) {
  Kopf(antwort, lauf);
  antwort.empfangen = lauf.empfangen;
  antwort.fehler = lauf.halt == Halt::NachKopf ? HttpFehler::Keiner : Urteil(lauf, code);
  const bool ohneFehler = lauf.halt == Halt::NachKopf || (lauf.halt == Halt::Nein && code == CURLE_OK);
  antwort.beschreibung = ohneFehler ? "" : fehlertext[0] ? fehlertext : curl_easy_strerror(code);
}

// After a response stopped at its headers: points `url` at the redirect's target
// when the rules allow following it. False when the answer stands as it is: a
// failure status, or a redirect refused (then with Abgelehnt).
bool FolgeUmleitung(CURLU* url, std::string& schema, const Lauf& lauf, int umleitungen, HttpAntwort& antwort) {
  const HttpEinstellungen& einstellungen = lauf.einstellungen;
  if (!IstUmleitung(lauf.status) || !lauf.ort || einstellungen.postDaten) return false;
  if (umleitungen >= einstellungen.umleitungen || curl_url_set(url, CURLUPART_URL, lauf.ort->c_str(), 0) != CURLUE_OK) {
    antwort.fehler = HttpFehler::Abgelehnt;
    return false;
  }
  std::string neuesSchema = Schema(url);
  const std::optional<std::string> neu = GanzeAdresse(url);
  if (!IstWebschema(neuesSchema) || (schema == "https" && neuesSchema == "http") ||
      !Erlaubt(einstellungen, neu.value_or(""))) {
    antwort.fehler = HttpFehler::Abgelehnt;
    antwort.adresse = neu.value_or(*lauf.ort);
    return false;
  }
  schema = std::move(neuesSchema);
  return true;
}

// A decimal number of at most 19 digits at the start of `text`, taken off it.
std::optional<std::uint64_t> NimmZahl(std::string_view& text) {
  std::size_t stellen = 0;
  std::uint64_t wert = 0;
  while (stellen < text.size() && text[stellen] >= '0' && text[stellen] <= '9') {
    if (stellen == 19) return std::nullopt;
    wert = wert * 10 + static_cast<std::uint64_t>(text[stellen] - '0');
    ++stellen;
  }
  if (stellen == 0) return std::nullopt;
  text.remove_prefix(stellen);
  return wert;
}

bool NimmZeichen(std::string_view& text, char zeichen) {
  if (!text.starts_with(zeichen)) return false;
  text.remove_prefix(1);
  return true;
}

// One request with all its redirects: its address, the easy handle set up by the
// rules with the lists it points to, the deadline, and the answer so far.
class Anfrage {
 public:
  Anfrage(std::string_view adresse, const HttpSenke& senke, const std::stop_token& stop,
          const HttpEinstellungen& einstellungen)
      : lauf_(senke, einstellungen, stop, nullptr), url_(Vorhanden(curl_url())), frist_(einstellungen.zeitlimit) {
    antwort_.adresse = std::string(adresse);
    schema_ = AusgangsSchema(url_.get(), antwort_.adresse);
  }

  // The first address and the headers as the rules and the caller allow them.
  bool Zulaessig() const {
    return IstWebschema(schema_) && Erlaubt(lauf_.einstellungen, antwort_.adresse) &&
           KopfzeilenSauber(lauf_.einstellungen);
  }
  HttpAntwort Abgelehnt() {
    antwort_.fehler = HttpFehler::Abgelehnt;
    return std::move(antwort_);
  }
  std::string Ursprung() const { return velmar::Ursprung(url_.get()); }

  void Richte() {
    verbindeZu_ = AlsListe(lauf_.einstellungen.verbindeZu);
    kopfzeilen_ = AlsListe(Kopfzeilen(lauf_.einstellungen));
    easy_.reset(Vorhanden(curl_easy_init()));
    lauf_.easy = easy_.get();
    velmar::Richte(easy_.get(), lauf_, fehlertext_);
    if (verbindeZu_) curl_easy_setopt(easy_.get(), CURLOPT_CONNECT_TO, verbindeZu_.get());
    if (kopfzeilen_) curl_easy_setopt(easy_.get(), CURLOPT_HTTPHEADER, kopfzeilen_.get());
  }

  // One transfer to the current address over the connection cache, which is then
  // said to have last served `ursprung`. True when the answer is a redirect the
  // rules allow following; the address then is its target.
  bool Sende(CURLM* multi, std::string& ursprung, int umleitungen) {
    const std::optional<std::string> ziel = GanzeAdresse(url_.get());
    if (!ziel) {
      antwort_.fehler = HttpFehler::Abgelehnt;
      return false;
    }
    antwort_.adresse = *ziel;
    ursprung = Ursprung();
    curl_easy_setopt(easy_.get(), CURLOPT_URL, ziel->c_str());
    if (!frist_.GibRest(easy_.get())) {
      antwort_.fehler = HttpFehler::Zeitueberschreitung;
      return false;
    }
    fehlertext_[0] = '\0';
    lauf_.NeueAntwort();
    lauf_.halt = Halt::Nein;
    const CURLcode code = Uebertrage(multi, lauf_);
    if (lauf_.halt == Halt::Stop || lauf_.stop.stop_requested()) WirfAbbruch();
    if (lauf_.halt == Halt::Ausnahme) std::rethrow_exception(lauf_.ausnahme);
    Uebernimm(antwort_, lauf_, code, fehlertext_);
    // Stopped after the headers: a failure status, or a redirect to check and follow.
    return lauf_.halt == Halt::NachKopf && FolgeUmleitung(url_.get(), schema_, lauf_, umleitungen, antwort_);
  }

  HttpAntwort Antwort() { return std::move(antwort_); }

 private:
  // What the easy handle points to outlives it: it is declared last.
  Lauf lauf_;
  Url url_;
  std::string schema_;
  const Frist frist_;
  HttpAntwort antwort_;
  char fehlertext_[CURL_ERROR_SIZE] = {};
  Liste verbindeZu_;
  Liste kopfzeilen_;
  Easy easy_;
};

}  // namespace

// libcurl keeps open connections inside the multi handle, so keeping one of these keeps its
// connection for a later request.
struct HttpVerbindungen::Leitung {
  Multi multi;
  std::string ursprung;  // of the address it served last
};

HttpVerbindungen::HttpVerbindungen(std::size_t behalten) : behalten_(behalten) {}

// Defined here because destroying the list needs the complete Leitung type.
HttpVerbindungen::~HttpVerbindungen() = default;

std::unique_ptr<HttpVerbindungen::Leitung> HttpVerbindungen::Nimm(const std::string& ursprung) {
  {
    const std::lock_guard sperre(sperre_);
    for (auto stelle = frei_.rbegin(); stelle != frei_.rend(); ++stelle) {
      if ((*stelle)->ursprung != ursprung) continue;
      std::unique_ptr<Leitung> leitung = std::move(*stelle);
      frei_.erase(std::next(stelle).base());
      return leitung;
    }
  }
  // None to that server is idle: a new one rather than one that another server
  // might still want.
  auto leitung = std::make_unique<Leitung>();
  leitung->multi.reset(Vorhanden(curl_multi_init()));
  curl_multi_setopt(leitung->multi.get(), CURLMOPT_MAXCONNECTS, 1L);
  return leitung;
}

void HttpVerbindungen::GibZurueck(std::unique_ptr<Leitung> leitung) noexcept {
  // Closed after the lock is released: a TLS connection says goodbye first.
  std::unique_ptr<Leitung> zuViel;
  // Declared after zuViel, and locals are destroyed in reverse order; swapping the two would close
  // connections under the lock.
  const std::lock_guard sperre(sperre_);
  if (behalten_ == 0) {
    zuViel = std::move(leitung);
    return;
  }
  try {
    frei_.push_back(std::move(leitung));
  } catch (...) {
    return;  // not kept; closes as it goes
  }
  // With behalten_ at 2 and A and B idle, returning C makes three; A, idle the longest, is removed
  // and B and C remain.
  if (frei_.size() > behalten_) {
    zuViel = std::move(frei_.front());
    frei_.erase(frei_.begin());
  }
}

std::optional<HttpInhaltsbereich> HttpInhaltsbereich::Lies(std::string_view wert) {
  if (wert.size() < 6 || !text::GleichOhneAsciiFall(wert.substr(0, 6), "bytes ")) return std::nullopt;
  wert.remove_prefix(6);
  HttpInhaltsbereich bereich;
  const bool unbekannt = NimmZeichen(wert, '*');
  if (!unbekannt) {
    const auto anfang = NimmZahl(wert);
    if (!anfang || !NimmZeichen(wert, '-')) return std::nullopt;
    const auto letztes = NimmZahl(wert);
    if (!letztes || *letztes < *anfang || *letztes == UINT64_MAX) return std::nullopt;
    bereich.anfang = *anfang;
    bereich.ende = *letztes + 1;
  }
  if (!NimmZeichen(wert, '/')) return std::nullopt;
  if (NimmZeichen(wert, '*')) {
    // "bytes */*" says nothing.
    if (unbekannt || !wert.empty()) return std::nullopt;
    return bereich;
  }
  bereich.gesamt = NimmZahl(wert);
  if (!bereich.gesamt || !wert.empty() || bereich.ende > *bereich.gesamt) return std::nullopt;
  return bereich;
}

HttpKlient::HttpKlient(HttpEinstellungen einstellungen) : einstellungen_(std::move(einstellungen)) {}

HttpAntwort HttpKlient::Hole(std::string_view adresse, const HttpSenke& senke, std::stop_token stop) const {
  return Hole(adresse, senke, std::move(stop), einstellungen_);
}

HttpAntwort HttpKlient::Hole(std::string_view adresse, const HttpSenke& senke, std::stop_token stop,
                             const HttpEinstellungen& einstellungen) {
  // Zero keeps nothing beyond this request, though redirects within it can still share the
  // connection.
  HttpVerbindungen nurDiese(0);
  return Hole(adresse, senke, std::move(stop), einstellungen, nurDiese);
}

HttpAntwort HttpKlient::Hole(std::string_view adresse, const HttpSenke& senke, std::stop_token stop,
                             const HttpEinstellungen& einstellungen, HttpVerbindungen& verbindungen) {
  if (!senke) WirfArgument("senke");
  InitialisiereCurl();
  if (stop.stop_requested()) WirfAbbruch();

  // The connection cache this request uses, given back at its end under the
  // server it spoke to last; the request's easy handle goes before it.
  struct Ausleihe {
    HttpVerbindungen& verbindungen;
    std::unique_ptr<HttpVerbindungen::Leitung> leitung;
    ~Ausleihe() {
      if (leitung) verbindungen.GibZurueck(std::move(leitung));
    }
  } ausleihe{verbindungen, nullptr};
  Anfrage anfrage(adresse, senke, stop, einstellungen);
  if (!anfrage.Zulaessig()) return anfrage.Abgelehnt();
  ausleihe.leitung = verbindungen.Nimm(anfrage.Ursprung());
  CURLM* const multi = ausleihe.leitung->multi.get();
  anfrage.Richte();
  // Wakes the wait at once when the caller cancels; destroyed before the handles.
  std::stop_callback wecker(stop, [multi] { curl_multi_wakeup(multi); });
  for (int umleitungen = 0; anfrage.Sende(multi, ausleihe.leitung->ursprung, umleitungen); ++umleitungen) {
  }
  return anfrage.Antwort();
}

}  // namespace velmar
