#include "Testhilfe/Rohserver.h"

namespace velmar::test {

std::string Rohverbindung::LiesAnfrage() {
  std::string kopf;
  char zeichen;
  while (kopf.find("\r\n\r\n") == std::string::npos && kopf.size() < 65536) {
    if (!sockel_.Bereit(Sockel::Richtung::Lesen, stop_, std::chrono::seconds(10))) return {};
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

// Passes what `von` has ready on to `nach`; false at the end of either side.
bool Weiter(const Sockel& von, const Sockel& nach, const std::stop_token& stop) {
  if (!von.Bereit(Sockel::Richtung::Lesen, stop, std::chrono::milliseconds(10))) return true;
  char puffer[16384];
  const long n = von.Empfange(puffer, sizeof puffer);
  if (n <= 0) return false;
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

bool Rohverbindung::Leite(int port, std::string_view zusage) {
  const std::optional<Sockel> ziel = Sockel::Verbinde(port);
  if (!ziel) return false;
  if (Sende(zusage))
    while (!stop_.stop_requested() && Weiter(sockel_, *ziel, stop_) && Weiter(*ziel, sockel_, stop_)) {
    }
  ziel->Beende();
  return true;
}

Rohserver::Rohserver(Behandlung behandlung) : behandlung_(std::move(behandlung)), lauscher_(Sockel::Lauscher()) {
  port_ = lauscher_.Port();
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
