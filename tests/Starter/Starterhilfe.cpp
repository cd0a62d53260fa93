/*
 * Runs programs as child processes for the tests and checks what the launcher left behind. Fuehre
 * folds exit code and signal into one number and keeps the two output streams apart. LiesProtokoll
 * reports damage as a test failure but still returns the entries it could read. Uhrzeit and
 * Ortszeit write times in the form LiesProtokoll accepts, so logged and expected times compare as
 * text.
 */
#include "Plattform/Pfadtext.h"
#include "Starterhilfe.h"


#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <cstdio>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "Plattform/System.h"
#include "Testhilfe/Kalender.h"
#include "Testhilfe/Kind.h"
#include "Testhilfe/TempOrdner.h"
#include "Testhilfe/Umgebung.h"

namespace velmar::test {

std::filesystem::path GebauterStarter() {
  const char* bau = std::getenv("VELMAR_BAU");
  // A path must not be built from a null pointer, so a missing variable ends the test with a clear
  // message.
  if (bau == nullptr) throw std::runtime_error("VELMAR_BAU is not set");
  return std::filesystem::path(bau) / ("velmar" + std::string(system::Programmendung));
}

std::filesystem::path Basisordner(const std::filesystem::path& heim) {
  if (const auto lokal = system::Bekannt(system::BekannterOrdner::LokaleAnwendungsdaten)) return *lokal / "Velmar";
  return heim / "daten" / "Velmar";
}

Lauf Fuehre(const std::filesystem::path& programm, const std::vector<std::string>& argumente,
            const std::vector<std::string>& umgebung) {
  std::vector<std::string> args{dateien::Utf8(programm)};
  args.insert(args.end(), argumente.begin(), argumente.end());
  // A path, never looked up on PATH.
  if (!programm.has_parent_path()) args[0] = "./" + args[0];
  Kind kind(Aufruf{.argumente = args, .umgebung = umgebung, .ausgabe = Aufruf::Ausgabe::Getrennt});
  Kind::Ende ende = kind.Warte();
  // Follows the shell's convention: an end by signal 15 gives 143, the same number as a plain exit
  // with 143.
  return {ende.signal != 0 ? 128 + ende.signal : ende.code, std::move(ende.ausgabe), std::move(ende.fehlerausgabe)};
}

namespace {

// Checks the shape only: "2024-99-99 99:99:99" passes.
bool IstZeit(std::string_view zeit) {
  constexpr std::string_view form = "0000-00-00 00:00:00";
  if (zeit.size() != form.size()) return false;
  for (std::size_t i = 0; i < form.size(); ++i) {
    const bool ziffer = std::isdigit(static_cast<unsigned char>(zeit[i])) != 0;
    // A '0' in the pattern stands for any digit; every other character must match exactly.
    if (form[i] == '0' ? !ziffer : zeit[i] != form[i]) return false;
  }
  return true;
}

}  // namespace

std::vector<Protokolleintrag> LiesProtokoll(std::string_view inhalt) {
  constexpr std::string_view bom = "\xEF\xBB\xBF";
  std::vector<Protokolleintrag> eintraege;
  if (!inhalt.starts_with(bom)) {
    ADD_FAILURE() << "the log does not begin with a byte-order mark";
    return eintraege;
  }
  inhalt.remove_prefix(bom.size());
  while (!inhalt.empty()) {
    const auto ende = inhalt.find("\r\n");
    if (ende == std::string_view::npos) {
      ADD_FAILURE() << "entry without CR LF: " << inhalt;
      // Without a line end there is no next entry to find, so the rest is left out of the result.
      break;
    }
    const std::string_view zeile = inhalt.substr(0, ende);
    inhalt.remove_prefix(ende + 2);
    // 19 characters of time and one space. The length is tested first, so index 19 is in range; an
    // entry with empty text is still accepted.
    if (zeile.size() < 20 || !IstZeit(zeile.substr(0, 19)) || zeile[19] != ' ') {
      ADD_FAILURE() << "malformed entry: " << zeile;
      continue;
    }
    if (zeile.find(bom) != std::string_view::npos) ADD_FAILURE() << "byte-order mark inside: " << zeile;
    eintraege.push_back({std::string(zeile.substr(0, 19)), std::string(zeile.substr(20))});
  }
  return eintraege;
}

Umgebungsvariable::Umgebungsvariable(std::string name, const std::optional<std::string>& wert)
    : name_(std::move(name)) {
  // Copied before the change, which may invalidate the pointer from getenv. An unset variable
  // leaves vorher_ empty, and the destructor unsets it again.
  if (const char* alt = std::getenv(name_.c_str())) vorher_ = alt;
  Setze(wert);
}

Umgebungsvariable::~Umgebungsvariable() { Setze(vorher_); }

void Umgebungsvariable::Setze(const std::optional<std::string>& wert) const { SetzeUmgebung(name_, wert); }

std::string Zeige(const std::vector<std::string>& argumente) {
  std::string zeile = "[";
  for (const auto& argument : argumente) {
    if (zeile.size() > 1) zeile += ' ';
    // Bytes are taken as unsigned so that those from 0x80 on print as two hex digits: "a b"
    // becomes a%20b, "ü" in UTF-8 %C3%BC. A plain space therefore only separates arguments.
    for (const unsigned char c : argument) {
      if (c > ' ' && c < 0x7f) {
        zeile += static_cast<char>(c);
      } else {
        char hex[8];
        std::snprintf(hex, sizeof hex, "%%%02X", c);
        zeile += hex;
      }
    }
  }
  return zeile + "]";
}

namespace {
std::string Zeitform(const std::tm& teile) {
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &teile);
  return text;
}
}  // namespace

std::time_t Jetzt() { return std::chrono::system_clock::to_time_t(std::chrono::system_clock::now()); }

std::string Uhrzeit(std::time_t t, long verschiebung) {
  // Shifted before it is split into parts, so the date carries over: 23:30 plus 3600 seconds is
  // 00:30 on the next day.
  return Zeitform(UtcTeile(t + verschiebung));
}

std::string Ortszeit(std::time_t t) {
  return Zeitform(OrtsTeile(t));
}

// A launcher that is not there is no finding. The usage text decides, not the exit code, which
// only appears in the finding; an exception from `fuehre` becomes a finding as well.
std::vector<std::string> StarterLaeuft(
    const std::filesystem::path& starter,
    const std::function<std::pair<int, std::string>(const std::vector<std::string>&)>& fuehre) {
  if (!std::filesystem::exists(starter)) return {};
  try {
    const auto [code, ausgabe] = fuehre({"--hilfe"});
    if (ausgabe.find("--einrichten") != std::string::npos) return {};
    return {"der eingerichtete Starter läuft nicht (" + std::to_string(code) + "): " + ausgabe};
  } catch (const std::exception& e) {
    return {std::string("der eingerichtete Starter läuft nicht: ") + e.what()};
  }
}

}  // namespace velmar::test
