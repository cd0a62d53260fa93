#include "Testhilfe/Rohserver.h"

#include <algorithm>

namespace velmar::test {

std::string Rohverbindung::LiesAnfrage() {
  std::string kopf;
  char zeichen;
  while (kopf.find("\r\n\r\n") == std::string::npos && kopf.size() < 65536) {
    if (!sockel_.Bereit(Sockel::Richtung::Lesen, stop_, std::chrono::seconds(10))) return {};
    // One byte at a time, so that whatever follows the blank line stays in the socket.
    if (sockel_.Empfange(&zeichen, 1) <= 0) return {};
    kopf.push_back(zeichen);
  }
  return kopf;
}

bool Rohverbindung::Sende(std::string_view daten) {
  while (!daten.empty()) {
    if (!sockel_.Bereit(Sockel::Richtung::Schreiben, stop_, std::chrono::seconds(10))) return false;
    const long n = sockel_.Sende(daten);
    if (n <= 0) return false;
    daten.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

bool Rohverbindung::Warte(std::chrono::milliseconds dauer) {
  std::mutex m;
  std::condition_variable_any cv;
  std::unique_lock sperre(m);
  // The predicate is never true, so wait_for gives false both after the full time and on a stop;
  // only the token tells the two apart.
  return !cv.wait_for(sperre, stop_, dauer, [] { return false; }) && !stop_.stop_requested();
}

bool Rohverbindung::WarteAufSchluss(std::chrono::milliseconds hoechstens) {
  const auto ende = std::chrono::steady_clock::now() + hoechstens;
  char puffer[4096];
  for (;;) {
    const auto rest = std::chrono::duration_cast<std::chrono::milliseconds>(ende - std::chrono::steady_clock::now());
    if (rest.count() <= 0 || !sockel_.Bereit(Sockel::Richtung::Lesen, stop_, rest)) return false;
    if (sockel_.Empfange(puffer, sizeof puffer) <= 0) return true;
  }
}

namespace {

// Passes what `von` has ready on to `nach`, at most `frei` bytes in all; false at
// the end of either side or of what is free.
bool Weiter(const Sockel& von, const Sockel& nach, const std::stop_token& stop, std::uint64_t& frei) {
  if (frei == 0) return false;
  // A short look each way: a download passes through at the speed of its pieces.
  if (!von.Bereit(Sockel::Richtung::Lesen, stop, std::chrono::milliseconds(1))) return true;
  static thread_local char puffer[65536];
  const long n = von.Empfange(puffer, static_cast<std::size_t>(std::min<std::uint64_t>(sizeof puffer, frei)));
  if (n <= 0) return false;
  frei -= static_cast<std::uint64_t>(n);
  std::string_view rest(puffer, static_cast<std::size_t>(n));
  while (!rest.empty()) {
    if (!nach.Bereit(Sockel::Richtung::Schreiben, stop, std::chrono::seconds(10))) return false;
    const long gesendet = nach.Sende(rest);
    if (gesendet <= 0) return false;
    rest.remove_prefix(static_cast<std::size_t>(gesendet));
  }
  return true;
}

}  // namespace

bool Rohverbindung::Leite(int port, std::string_view zusage, std::uint64_t hoechstens, std::uint64_t* zurueck) {
  const std::optional<Sockel> ziel = Sockel::Verbinde(port);
  if (!ziel) return false;
  std::uint64_t hin = UINT64_MAX;
  std::uint64_t frei = hoechstens;
  if (Sende(zusage))
    while (!stop_.stop_requested() && Weiter(sockel_, *ziel, stop_, hin) && Weiter(*ziel, sockel_, stop_, frei)) {
    }
  if (zurueck != nullptr) *zurueck += hoechstens - frei;
  ziel->Beende();
  return true;
}

Rohserver::Rohserver(Behandlung behandlung) : behandlung_(std::move(behandlung)), lauscher_(Sockel::Lauscher()) {
  port_ = lauscher_.Port();
  // Started last, because Lauf uses the other members at once.
  faden_ = std::jthread([this](std::stop_token stop) { Lauf(stop); });
}

Rohserver::~Rohserver() {
  faden_.request_stop();
  if (faden_.joinable()) faden_.join();
}

std::string Rohserver::Adresse(std::string_view pfad) const {
  return "http://127.0.0.1:" + std::to_string(port_) + std::string(pfad);
}

void Rohserver::Lauf(std::stop_token stop) {
  while (!stop.stop_requested()) {
    // Running out of time is no error here: the loop just waits again.
    if (!lauscher_.Bereit(Sockel::Richtung::Lesen, stop, std::chrono::hours(1))) continue;
    std::optional<Sockel> verbindung = lauscher_.Nimm();
    if (!verbindung) continue;
    ++verbindungen_;
    Rohverbindung v(*verbindung, stop);
    try {
      behandlung_(v);
    } catch (...) {
      // A broken script only ends its connection; the test sees the client's verdict.
    }
    verbindung->Beende();
  }
}

}  // namespace velmar::test
