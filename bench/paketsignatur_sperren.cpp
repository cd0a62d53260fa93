// A second check of the same certificates while their revocation lists are
// still valid makes no request: the lists come from the process's cache. The
// requests are counted at the nginx server that serves the lists (goal: none
// for the second check).
#include <chrono>
#include <cstdio>
#include <thread>

#include "Global.Pakete/Paketsignatur.h"
#include "Global.Zertifikate/Sperrlistenbauer.h"
#include "Testhilfe/Nginx.h"
#include "Testhilfe/TempOrdner.h"
#include "Testhilfe/Zip.h"
#include "Testhilfe/Paketbau.h"

namespace {

using namespace velmar;
using namespace velmar::pakete;
using namespace velmar::zertifikate;
using Uhr = std::chrono::steady_clock;

double Millisekunden(Uhr::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

}  // namespace

int main() {
  test::TempOrdner listen;
  test::TempOrdner pakete;
  test::Nginx server(listen.Pfad());

  Schluessel schluessel = Zertifikatsbauer::NeuerRsaSchluessel();
  Ausweis wurzel = Zertifikatsbauer::Wurzel("Bench-Root").MitSchluessel(schluessel).Baue();
  Ausweis stelle = Zertifikatsbauer::Zwischenstelle("Bench-CA")
                       .MitSchluessel(schluessel)
                       .Sperrlistenadresse(server.Http("/wurzel.crl"))
                       .Baue(wurzel);
  Ausweis signierer = Zertifikatsbauer::Codesignatur("Velmar GmbH")
                          .MitSchluessel(schluessel)
                          .Sperrlistenadresse(server.Http("/stelle.crl"))
                          .Baue(stelle);
  test::Schreibe(listen / "wurzel.crl", Sperrlistenbauer().Baue(wurzel));
  test::Schreibe(listen / "stelle.crl", Sperrlistenbauer().Baue(stelle));

  const std::string tabelle = paketbau::Inhaltsverzeichnis({paketbau::Eintrag("a.txt", "alpha")});
  test::BaueZip(pakete / "p.paket",
                {{"a.txt", "alpha"},
                 {"inhalt.json", tabelle},
                 {"signatur.json", paketbau::Signaturdatei({signierer.zertifikat, stelle.zertifikat},
                                                           paketbau::Signiere(signierer.schluessel, tabelle))}});
  Vertrauen vertrauen({wurzel.zertifikat});

  auto pruefe = [&](const char* wann) {
    const std::size_t vorher = server.Anfragen();
    const auto anfang = Uhr::now();
    Pruefergebnis ergebnis = Paketsignatur::Pruefe(pakete / "p.paket", vertrauen);
    const double ms = Millisekunden(Uhr::now() - anfang);
    if (ergebnis.Stufe != Pruefstufe::Gueltig) {
      std::fprintf(stderr, "Unerwartet: %s\n", ergebnis.Grund.value_or("").c_str());
      std::exit(1);
    }
    // nginx logs a request just after answering it: give a late entry time to show.
    server.WarteAufAnfragen(vorher + 2, {}, std::chrono::milliseconds(500));
    const std::size_t anfragen = server.Anfragen() - vorher;
    std::printf("%-16s %zu Anfragen an den Server, %.2f ms\n", wann, anfragen, ms);
    return anfragen;
  };
  const std::size_t erste = pruefe("Erste Prüfung:");
  const std::size_t zweite = pruefe("Zweite Prüfung:");
  std::printf("Zweite Prüfung innerhalb der Gültigkeit der Listen: %zu Anfragen (Ziel 0; erste Prüfung: %zu)\n",
              zweite, erste);
  return zweite == 0 ? 0 : 1;
}
