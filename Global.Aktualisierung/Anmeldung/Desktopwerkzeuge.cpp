/*
 * Runs helper programs side by side under one shared deadline and reduces their outcome to a
 * single bool. One entry point picks the calls from the folders that exist and hands them to the
 * other, which starts them, polls them and ends stragglers. A program that is missing or cannot
 * start makes the result false but does not keep the others from running.
 */
#include "Global.Aktualisierung/Anmeldung/Desktopwerkzeuge.h"

#include <exception>
#include <optional>
#include <thread>

#include "Global.Aktualisierung/Anmeldung/Systemanmeldung.h"
#include "Plattform/Dateien.h"
#include "Plattform/Pfadtext.h"
#include "Plattform/System.h"
#include "Plattform/Unterprozess.h"

namespace velmar::aktualisierung {

namespace {

// The tools' own output is of no use to the user; a pipe keeps it off the terminal.
std::optional<system::Unterprozess> Starte(const Desktopwerkzeuge::Aufruf& aufruf) {
  const auto programm = system::ImSuchpfad(aufruf.Programm);
  if (!programm) return std::nullopt;
  try {
    system::Startauftrag auftrag;
    auftrag.Programm = *programm;
    auftrag.Argumente = aufruf.Argumente;
    auftrag.AusgabeLesen = true;
    return system::Unterprozess::Starte(auftrag, [](std::string) {});
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

}  // namespace

bool Desktopwerkzeuge::Fuehre(const std::vector<Aufruf>& aufrufe, std::chrono::milliseconds frist) noexcept {
  try {
    // The deadline is fixed before the first start and shared: if the first tool uses 1900 of 2000
    // ms, the second has only the last 100 ms left, though it has been running meanwhile.
    const auto ende = std::chrono::steady_clock::now() + frist;
    std::vector<system::Unterprozess> laufend;
    bool alle = true;
    for (const Aufruf& aufruf : aufrufe) {
      if (auto prozess = Starte(aufruf))
        laufend.push_back(std::move(*prozess));
      else
        alle = false;
    }
    for (system::Unterprozess& prozess : laufend) {
      // The tools end within milliseconds; the pause only bounds the polling.
      while (prozess.Laeuft() && std::chrono::steady_clock::now() < ende)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      if (prozess.Laeuft()) prozess.Beende(false, std::chrono::seconds(1));
      // Once the result is false the exit code is no longer read, but the loop goes on so that
      // later processes are still waited for or ended.
      alle = alle && prozess.Exitcode() == 0;
    }
    return alle;
  } catch (const std::exception&) {
    return false;
  }
}

bool Desktopwerkzeuge::Auffrischen(const Systemorte& orte, std::chrono::milliseconds frist) noexcept {
  std::vector<Aufruf> aufrufe;
  try {
    const auto mime = Systemanmeldung::MimeOrdner(orte);
    // The tool works on the "packages" subfolder, so that is what must exist. With neither folder
    // present the list stays empty and Fuehre returns true.
    if (dateien::IstOrdner(mime / "packages")) aufrufe.push_back({"update-mime-database", {dateien::Utf8(mime)}});
    if (dateien::IstOrdner(orte.Anwendungen))
      aufrufe.push_back({"update-desktop-database", {"-q", dateien::Utf8(orte.Anwendungen)}});
  } catch (const std::exception&) {
    return false;
  }
  return Fuehre(aufrufe, frist);
}

}  // namespace velmar::aktualisierung
