// An update source on a web server, with the layout of Quellaufbau below a base
// address. Packages are not trusted for coming over HTTPS (the intake checks them);
// the transport rule only keeps plain http away from anything but this machine:
// "https" anywhere, "http" only to localhost, loopback, 127.x.x.x or ::1, judged
// on the parsed address, for the base address and for every redirect. TLS peer and
// host name are always verified.
//
// Two kinds of request: the small JSON files ("ziel.json", order files) are bounded
// in time and size; downloads stream into their target file with no time limit,
// breaking only when nothing arrives for a while (a stall) or the connection goes,
// and failing beyond the caller's byte limit. A download that breaks is continued
// where it broke, by a request for the rest that the server answers only while the
// file is the one whose beginning was kept; whatever else it answers, the download
// starts over. Nothing of it is trusted: the caller's checksum decides.
//
// The source keeps its connections to the server for all its requests, and the
// intake fetches several files at once over them. Calls may run concurrently.
// Destroying the source cancels the calls still running (they end as cancelled),
// waits for them to end and closes the connections.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "Global.Aktualisierung/Quellen/IQuelle.h"
#include "Global.Aktualisierung/Quellen/Teilziel.h"
#include "Plattform/HttpKlient.h"

namespace velmar::aktualisierung {

class Bereichsantwort;

// What the creator of a source may give for reaching the server; the launcher
// gives none and the system's trust store is used.
struct HttpsTransport {
  std::filesystem::path Zertifikate;  // PEM file of the CA certificates to trust instead
  // Connections kept open, and so the downloads an intake runs at once.
  std::size_t Verbindungen = 8;
  // Pieces of a file asked for in one request; a server that answers several
  // with the whole file is asked for one at a time from then on.
  std::size_t BereicheJeAnfrage = 32;
};

using HttpsFristen = Quellfristen;

class HttpsQuelle final : public IQuelle {
 public:
  // The error for an address the transport rule refuses (kind Argument).
  static constexpr std::string_view Verboten = "Nur https (http nur lokal).";

  // An empty address raises WirfArgument("adresse"); one that is not "https", or
  // "http" to this machine, raises Fehler(Argument, Verboten). "/" is appended
  // unless the address ends with one.
  explicit HttpsQuelle(std::string_view adresse, std::optional<HttpsTransport> transport = std::nullopt,
                       HttpsFristen fristen = {});
  ~HttpsQuelle() override;
  HttpsQuelle(const HttpsQuelle&) = delete;
  HttpsQuelle& operator=(const HttpsQuelle&) = delete;

  const std::string& Basis() const noexcept { return basis_; }

  // True when the text parses as an absolute URL with the scheme "https" or "http".
  static bool IstWebadresse(std::string_view text);
  // The transport rule on one absolute address.
  static bool Erlaubt(std::string_view adresse);
  // Raises what the constructor raises for the address; nothing when it is acceptable.
  static void PruefeAdresse(std::string_view adresse);

  // A 404 for "ziel.json" is a reached source without an order; any other failure
  // status, a transport error or a query past its time limit is an unreached one.
  Zielantwort ZielAsync(const std::string& rid, std::stop_token abbruch) override;
  using IQuelle::HolenAsync;
  // True when a 2xx body arrived whole (as long as any declared length) and was
  // written. The target is only created once a 2xx answer's headers arrived; a
  // partly written one is left for the caller to delete.
  bool HolenAsync(const std::string& relativ, const std::filesystem::path& ziel,
                  std::optional<std::uint64_t> hoechstens, std::stop_token abbruch) override;
  // A download that breaks is asked again for the rest (Range with If-Range on
  // the validator of the bytes kept). Only a 206 for exactly the rest, of the
  // same whole length and validator, is appended; a 200 is taken as the whole
  // file anew, and a 416 or any other answer starts over from zero.
  Holergebnis HoleAsync(const std::string& relativ, const std::filesystem::path& ziel, const Holweise& weise,
                        std::stop_token abbruch) override;
  // Up to BereicheJeAnfrage pieces per request, one request after the other;
  // one that breaks is asked again for what is missing. A server that answers
  // with the whole file, a 416 or an answer that does not fit the pieces asked
  // for: NichtUnterstuetzt.
  Bereichsausgang HoleBereicheAsync(const std::string& relativ, const std::vector<Dateibereich>& bereiche,
                                    const Bereichsempfang& empfang, std::stop_token abbruch) override;
  // As many as the connections it keeps.
  std::size_t Gleichzeitig() const noexcept override { return gleichzeitig_; }
  // Reports are not transmitted: false at once.
  bool BerichtAsync(const Starterbericht& bericht, std::stop_token abbruch) override;

 private:
  class Vorgang;
  using Versuch = Holversuch;

  // One request for the target or the rest of it.
  Versuch HoleEinmal(const std::string& adresse, Teilziel& teil, const std::stop_token& stop);
  // One request for some of the pieces.
  Versuch HoleBereicheEinmal(const std::string& adresse, Bereichsantwort& antwort, std::size_t jeAnfrage,
                             const std::stop_token& stop);
  // The full address of a relative address of the layout.
  std::string Adresse(std::string_view relativ) const;

  std::string basis_;
  HttpEinstellungen abfrage_;
  HttpEinstellungen download_;
  std::size_t gleichzeitig_;
  std::size_t bereicheJeAnfrage_;
  std::atomic<bool> einzelneBereiche_{false};
  Quellfristen fristen_;
  HttpVerbindungen verbindungen_;

  // Cancels running calls when the source goes; they count themselves in and out.
  std::stop_source ende_;
  std::mutex sperre_;
  std::condition_variable frei_;
  int laufend_ = 0;
};

}  // namespace velmar::aktualisierung
