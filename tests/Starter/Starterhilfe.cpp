#include "Starterhilfe.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "Testhilfe/TempOrdner.h"

extern char** environ;

namespace velmar::test {

std::filesystem::path GebauterStarter() {
  const char* bau = std::getenv("VELMAR_BAU");
  if (bau == nullptr) throw std::runtime_error("VELMAR_BAU is not set");
  return std::filesystem::path(bau) / "velmar";
}

Lauf Fuehre(const std::filesystem::path& programm, const std::vector<std::string>& argumente,
            const std::vector<std::string>& umgebung) {
  TempOrdner ablage;
  const auto aus = ablage / "aus";
  const auto fehler = ablage / "fehler";

  std::vector<std::string> env(umgebung);
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string_view eintrag = *e;
    const auto name = eintrag.substr(0, eintrag.find('=') + 1);
    bool ersetzt = false;
    for (const auto& neu : umgebung) ersetzt = ersetzt || neu.starts_with(name);
    if (!ersetzt) env.emplace_back(eintrag);
  }
  std::vector<std::string> args{programm.string()};
  args.insert(args.end(), argumente.begin(), argumente.end());
  std::vector<char*> argv, envp;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);

  posix_spawn_file_actions_t aktionen;
  posix_spawn_file_actions_init(&aktionen);
  posix_spawn_file_actions_addopen(&aktionen, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&aktionen, 1, aus.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&aktionen, 2, fehler.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  // The tests may block interrupt signals; the launcher must start as from a shell.
  posix_spawnattr_t attribute;
  posix_spawnattr_init(&attribute);
  sigset_t leer;
  sigemptyset(&leer);
  posix_spawnattr_setsigmask(&attribute, &leer);
  posix_spawnattr_setflags(&attribute, POSIX_SPAWN_SETSIGMASK);
  pid_t kind = 0;
  const int start = posix_spawn(&kind, programm.c_str(), &aktionen, &attribute, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&aktionen);
  posix_spawnattr_destroy(&attribute);
  if (start != 0) throw std::runtime_error("posix_spawn: " + std::string(std::strerror(start)));

  int status = 0;
  while (waitpid(kind, &status, 0) == -1 && errno == EINTR) {
  }
  Lauf lauf;
  lauf.Exitcode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  lauf.Ausgabe = Lies(aus);
  lauf.Fehlerausgabe = Lies(fehler);
  return lauf;
}

namespace {

bool IstZeit(std::string_view zeit) {
  constexpr std::string_view form = "0000-00-00 00:00:00";
  if (zeit.size() != form.size()) return false;
  for (std::size_t i = 0; i < form.size(); ++i) {
    const bool ziffer = std::isdigit(static_cast<unsigned char>(zeit[i])) != 0;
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
      break;
    }
    const std::string_view zeile = inhalt.substr(0, ende);
    inhalt.remove_prefix(ende + 2);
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
  if (const char* alt = std::getenv(name_.c_str())) vorher_ = alt;
  if (wert)
    setenv(name_.c_str(), wert->c_str(), 1);
  else
    unsetenv(name_.c_str());
}

Umgebungsvariable::~Umgebungsvariable() {
  if (vorher_)
    setenv(name_.c_str(), vorher_->c_str(), 1);
  else
    unsetenv(name_.c_str());
}

std::string Zeige(const std::vector<std::string>& argumente) {
  std::string zeile = "[";
  for (const auto& argument : argumente) {
    if (zeile.size() > 1) zeile += ' ';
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

std::string Uhrzeit(std::time_t t, long verschiebung) {
  const std::time_t verschoben = t + verschiebung;
  std::tm teile{};
  gmtime_r(&verschoben, &teile);
  return Zeitform(teile);
}

std::string Ortszeit(std::time_t t) {
  std::tm teile{};
  localtime_r(&t, &teile);
  return Zeitform(teile);
}

}  // namespace velmar::test
