/*
 * Fetches an address over HTTP or HTTPS with libcurl and streams the body of a 2xx response to the
 * caller's sink. Hole checks the address, borrows a connection cache, sets up one easy handle and
 * then runs one transfer per redirect. During a transfer libcurl calls back with header lines,
 * body data and progress; these callbacks share a Lauf with the loop and note in its halt why they
 * stopped, because libcurl itself reports merely an aborted transfer. Hole therefore judges halt
 * before the curl code. Refusals and network failures come back in the answer, while cancellation,
 * exceptions of the sink and failed setup are thrown.
 */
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

  // Runs for each status line, so that a Location or length from an earlier response cannot be
  // taken for one of the current response.
  void NeueAntwort() {
    status = 0;
    kopfFertig = false;
    ort.reset();
    laenge.reset();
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

// The end of the final header block is where the response is judged: a status
// that is not 2xx, or a declared length beyond the limit, stops before the body.
bool KopfEnde(Lauf& lauf) {
  if (lauf.status < 200) return true;  // an interim response; the real one follows
  lauf.kopfFertig = true;
  // libcurl reports -1 when the server declared no length; laenge then stays empty, and the limit
  // is enforced in BeiDaten instead.
  curl_off_t laenge = -1;
  if (curl_easy_getinfo(lauf.easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &laenge) == CURLE_OK && laenge >= 0)
    lauf.laenge = static_cast<std::uint64_t>(laenge);
  if (!IstErfolg(lauf.status)) {
    lauf.halt = Halt::NachKopf;
    return false;
  }
  // A length equal to the limit is still accepted.
  if (lauf.einstellungen.hoechstens && lauf.laenge && *lauf.laenge > *lauf.einstellungen.hoechstens) {
    lauf.halt = Halt::ZuGross;
    return false;
  }
  return true;
}

// libcurl passes one complete header line per call and takes any return value other than n as an
// order to abort.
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
  // The empty line ends a header block. Returning 0 aborts the transfer, with the reason already
  // in halt.
  if (zeile == "\r\n" || zeile == "\n") return KopfEnde(lauf) ? n : 0;
  auto doppelpunkt = zeile.find(':');
  // Should the header occur twice, the later one replaces the earlier.
  if (doppelpunkt != std::string_view::npos && text::GleichOhneAsciiFall(zeile.substr(0, doppelpunkt), "location"))
    lauf.ort = std::string(text::Trimme(zeile.substr(doppelpunkt + 1)));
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

// Consulted only when halt gives no reason of its own. Failed name lookups, connections and TLS
// checks all fall under the default.
HttpFehler FehlerVon(CURLcode code) {
  switch (code) {
    case CURLE_OPERATION_TIMEDOUT:
      return HttpFehler::Zeitueberschreitung;
    case CURLE_PARTIAL_FILE:
      return HttpFehler::Unvollstaendig;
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
    // Searches from the back, where the most recently returned ones are, as those are the
    // likeliest to be still open. The match leaves the list, so each has one user at a time.
    for (auto stelle = frei_.rbegin(); stelle != frei_.rend(); ++stelle) {
      if ((*stelle)->ursprung != ursprung) continue;
      std::unique_ptr<Leitung> leitung = std::move(*stelle);
      // The base of a reverse iterator lies one place further on. With three entries and a match
      // at index 2, base() is the end, whereas next(stelle).base() is index 2, the one to erase.
      frei_.erase(std::next(stelle).base());
      return leitung;
    }
  }
  // None to that server is idle: a new one rather than one that another server
  // might still want.
  auto leitung = std::make_unique<Leitung>();
  leitung->multi.reset(curl_multi_init());
  if (!leitung->multi) throw Fehler(Fehlerart::EinAusgabe, "libcurl hat keinen Speicher.");
  // One connection per cache: after a redirect to another server the older connection gives way,
  // so the origin noted last fits the one that is kept.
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

  HttpAntwort antwort;
  antwort.adresse = std::string(adresse);
  // What the easy handle points to outlives it.
  Lauf lauf(senke, einstellungen, stop, nullptr);
  char fehlertext[CURL_ERROR_SIZE] = {};
  Url url(curl_url());
  if (!url) throw Fehler(Fehlerart::EinAusgabe, "libcurl hat keinen Speicher.");
  const std::string ausgangsSchema = [&] {
    // c_str() would end at a null byte, so the address checked would be shorter than the one
    // given; such an address is refused.
    if (antwort.adresse.find('\0') != std::string::npos) return std::string();
    if (curl_url_set(url.get(), CURLUPART_URL, antwort.adresse.c_str(), 0) != CURLUE_OK) return std::string();
    return Schema(url.get());
  }();
  if ((ausgangsSchema != "http" && ausgangsSchema != "https") || !Erlaubt(einstellungen, antwort.adresse)) {
    antwort.fehler = HttpFehler::Abgelehnt;
    return antwort;
  }

  // The connection cache this request uses, given back at its end under the
  // server it spoke to last; the easy handle goes before it.
  struct Ausleihe {
    HttpVerbindungen& verbindungen;
    std::unique_ptr<HttpVerbindungen::Leitung> leitung;
    ~Ausleihe() { verbindungen.GibZurueck(std::move(leitung)); }
  } ausleihe{verbindungen, verbindungen.Nimm(Ursprung(url.get()))};
  CURLM* const multi = ausleihe.leitung->multi.get();
  Easy easy(curl_easy_init());
  if (!easy) throw Fehler(Fehlerart::EinAusgabe, "libcurl hat keinen Speicher.");

  lauf.easy = easy.get();
  Richte(easy.get(), lauf, fehlertext);
  Liste verbindeZu;
  for (const std::string& eintrag : einstellungen.verbindeZu) {
    curl_slist* laenger = curl_slist_append(verbindeZu.get(), eintrag.c_str());
    if (laenger == nullptr) throw Fehler(Fehlerart::EinAusgabe, "libcurl hat keinen Speicher.");
    // The longer list has the same head as the old one. Without the release, reset would free the
    // very list it is about to hold. If the append fails, the old list is untouched and still
    // owned.
    static_cast<void>(verbindeZu.release());
    verbindeZu.reset(laenger);
  }
  if (verbindeZu) curl_easy_setopt(easy.get(), CURLOPT_CONNECT_TO, verbindeZu.get());
  Liste kopfzeilen;
  if (einstellungen.postDaten) {
    kopfzeilen.reset(curl_slist_append(nullptr, ("Content-Type: " + einstellungen.postArt).c_str()));
    if (!kopfzeilen) throw Fehler(Fehlerart::EinAusgabe, "libcurl hat keinen Speicher.");
    curl_easy_setopt(easy.get(), CURLOPT_HTTPHEADER, kopfzeilen.get());
  }
  // Wakes the wait at once when the caller cancels; destroyed before the handles.
  std::stop_callback wecker(stop, [multi] { curl_multi_wakeup(multi); });

  const bool befristet = einstellungen.zeitlimit.has_value();
  // One deadline for the whole request, not for each hop: with a limit of 10 s and 4 s spent on a
  // redirect, the next transfer gets about 6 s.
  const Uhr::time_point frist = befristet ? Uhr::now() + *einstellungen.zeitlimit : Uhr::time_point::max();
  std::string schema = ausgangsSchema;
  for (int umleitungen = 0;; ++umleitungen) {
    auto ziel = GanzeAdresse(url.get());
    if (!ziel) {
      antwort.fehler = HttpFehler::Abgelehnt;
      return antwort;
    }
    antwort.adresse = *ziel;
    // Noted before the transfer, so that the cache goes back under the right server whichever way
    // the function is left.
    ausleihe.leitung->ursprung = Ursprung(url.get());
    curl_easy_setopt(easy.get(), CURLOPT_URL, ziel->c_str());
    if (befristet) {
      auto rest = std::chrono::ceil<std::chrono::milliseconds>(frist - Uhr::now());
      // Has to return here, because libcurl reads a timeout of 0 as no timeout at all. Rounding up
      // keeps a remainder below one millisecond at 1.
      if (rest.count() <= 0) {
        antwort.fehler = HttpFehler::Zeitueberschreitung;
        return antwort;
      }
      curl_easy_setopt(easy.get(), CURLOPT_TIMEOUT_MS, static_cast<long>(rest.count()));
    }
    fehlertext[0] = '\0';
    // Also needed when the next server sends no status line: the answer would otherwise repeat the
    // status of the previous redirect.
    lauf.NeueAntwort();
    lauf.halt = Halt::Nein;
    const CURLcode code = Uebertrage(multi, lauf);

    // The token is asked as well, so a cancellation that arrives just as the transfer completes
    // still wins over the result.
    if (lauf.halt == Halt::Stop || stop.stop_requested()) WirfAbbruch();
    if (lauf.halt == Halt::Ausnahme) std::rethrow_exception(lauf.ausnahme);
    antwort.status = lauf.status;
    antwort.laenge = lauf.laenge;
    antwort.empfangen = lauf.empfangen;
    // libcurl does not fill the buffer for every error; its general text for the code stands in
    // then.
    antwort.beschreibung = fehlertext[0] ? fehlertext : curl_easy_strerror(code);

    switch (lauf.halt) {
      case Halt::ZuGross:
        antwort.fehler = HttpFehler::ZuGross;
        return antwort;
      case Halt::Senke:
        antwort.fehler = HttpFehler::Abgebrochen;
        return antwort;
      case Halt::Stillstand:
        antwort.fehler = HttpFehler::Zeitueberschreitung;
        return antwort;
      case Halt::NachKopf:
        break;
      default:
        if (code != CURLE_OK) {
          antwort.fehler = FehlerVon(code);
          return antwort;
        }
        // For instance, a declared length of 1000 with 990 bytes received is reported as
        // incomplete, although curl itself saw no error.
        if (einstellungen.laengePruefen && lauf.laenge && *lauf.laenge != lauf.empfangen)
          antwort.fehler = HttpFehler::Unvollstaendig;
        antwort.beschreibung.clear();
        return antwort;
    }

    // Stopped after the headers: a failure status, or a redirect to check and follow.
    antwort.beschreibung.clear();
    // A redirect in reply to a POST is not followed, so the data is not sent a second time; the
    // caller gets the redirect status itself. Other non-2xx statuses leave here too, without an
    // error being set.
    if (!IstUmleitung(lauf.status) || !lauf.ort || einstellungen.postDaten) return antwort;
    if (umleitungen >= einstellungen.umleitungen ||
        curl_url_set(url.get(), CURLUPART_URL, lauf.ort->c_str(), 0) != CURLUE_OK) {
      antwort.fehler = HttpFehler::Abgelehnt;
      return antwort;
    }
    std::string neuesSchema = Schema(url.get());
    // A step from https down to http is refused, the opposite one is allowed. schema is that of
    // the previous hop, so the rule also holds once a chain has moved up to https.
    if ((neuesSchema != "http" && neuesSchema != "https") || (schema == "https" && neuesSchema == "http") ||
        !Erlaubt(einstellungen, GanzeAdresse(url.get()).value_or(""))) {
      antwort.fehler = HttpFehler::Abgelehnt;
      // Names the refused target rather than the address last asked.
      antwort.adresse = GanzeAdresse(url.get()).value_or(*lauf.ort);
      return antwort;
    }
    schema = std::move(neuesSchema);
  }
}

}  // namespace velmar
