// Helpers of the launcher tests: running the built launcher, reading its log.
#pragma once

#include <ctime>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace velmar::test {

struct Lauf {
  int Exitcode = -1;  // 128 + signal number when a signal ended the process
  std::string Ausgabe;
  std::string Fehlerausgabe;
};

// The launcher built beside the tests: $VELMAR_BAU/velmar (".exe" on Windows).
std::filesystem::path GebauterStarter();

// The base folder of the built launcher run for a user whose home is `heim`, with
// XDG_DATA_HOME at "{heim}/daten": "{heim}/daten/Velmar". On Windows the known
// folder ignores the environment: the Wine prefix's own user's
// "%LOCALAPPDATA%\Velmar", shared by every test of the prefix (see Nutzerstand.h).
std::filesystem::path Basisordner(const std::filesystem::path& heim);

// Runs `programm` with the arguments and this process's environment plus the
// "NAME=wert" entries of `umgebung` (which win), and waits for it.
Lauf Fuehre(const std::filesystem::path& programm, const std::vector<std::string>& argumente,
            const std::vector<std::string>& umgebung);

struct Protokolleintrag {
  std::string Zeit;  // "yyyy-MM-dd HH:mm:ss"
  std::string Text;
  friend bool operator==(const Protokolleintrag&, const Protokolleintrag&) = default;
};

// Splits a launcher log into its entries. Fails the current test unless the file
// begins with exactly one byte-order mark and every entry is "{Zeit} {Text}\r\n"
// with a well-formed time.
std::vector<Protokolleintrag> LiesProtokoll(std::string_view inhalt);

// Sets (or, with nothing, unsets) an environment variable for the life of the object.
class Umgebungsvariable {
 public:
  Umgebungsvariable(std::string name, const std::optional<std::string>& wert);
  ~Umgebungsvariable();
  Umgebungsvariable(const Umgebungsvariable&) = delete;
  Umgebungsvariable& operator=(const Umgebungsvariable&) = delete;

 private:
  void Setze(const std::optional<std::string>& wert) const;
  std::string name_;
  std::optional<std::string> vorher_;
};

// For the crash runner: nothing when the launcher at `starter` (if there) still runs
// and answers "--hilfe" with its usage line, else the finding. `fuehre` runs it with
// the arguments and returns its exit code and output.
std::vector<std::string> StarterLaeuft(
    const std::filesystem::path& starter,
    const std::function<std::pair<int, std::string>(const std::vector<std::string>&)>& fuehre);

// The arguments as one readable ASCII line (for the names of test cases).
std::string Zeige(const std::vector<std::string>& argumente);

// Now in whole seconds of the clock the launcher stamps its log entries with.
// Not std::time: it reads a coarse copy of that clock which may still show the
// previous second for a few milliseconds after an entry was stamped with the next.
std::time_t Jetzt();

// "yyyy-MM-dd HH:mm:ss" of `t` shifted by `verschiebung` seconds, read as UTC.
std::string Uhrzeit(std::time_t t, long verschiebung);
// The same in this process's local time zone.
std::string Ortszeit(std::time_t t);

}  // namespace velmar::test
