#include "Regabfrage.h"

#include <algorithm>
#include <map>
#include <vector>

#include "Testhilfe/Befehl.h"
#include "Testhilfe/Kind.h"

namespace velmar::test {

namespace {

std::vector<std::string> Teile(const std::string& schluessel) {
  std::vector<std::string> teile;
  std::size_t anfang = 0;
  while (!schluessel.empty()) {
    const std::size_t trenner = schluessel.find('\\', anfang);
    teile.push_back(schluessel.substr(anfang, trenner - anfang));
    if (trenner == std::string::npos) break;
    anfang = trenner + 1;
  }
  return teile;
}

// "    name    TYPE    data": the name may hold blanks, the type never does.
std::string Wert(std::string_view zeile) {
  zeile.remove_prefix(4);
  const std::size_t vorTyp = zeile.find("    REG_");
  if (vorTyp == std::string_view::npos) return "  ?" + std::string(zeile);
  std::string name(zeile.substr(0, vorTyp));
  std::string_view rest = zeile.substr(vorTyp + 4);
  const std::size_t nachTyp = rest.find("    ");
  const std::string typ(rest.substr(0, nachTyp));
  const std::string daten(nachTyp == std::string_view::npos ? std::string_view() : rest.substr(nachTyp + 4));
  if (name == "(Default)") name = "@";
  std::string text = "  " + name + ": ";
  if (typ == "REG_SZ") return text + "Text = \"" + daten + "\"";
  if (typ == "REG_DWORD") return text + "Zahl = " + std::to_string(std::stoul(daten, nullptr, 16));
  if (typ == "REG_NONE") return text + (daten.empty() ? "Leer" : "Leer (" + daten + ")");
  return text + "Anderer";
}

}  // namespace

std::string AlsInhalt(std::string_view ausgabe, const std::string& pfad) {
  const std::string kopf = "HKEY_CURRENT_USER\\" + pfad;
  // The key itself is there (the tool found it), whether it prints its name or not:
  // Wine's tool leaves out the name of a key without values.
  std::map<std::vector<std::string>, std::vector<std::string>> schluessel{{{}, {}}};
  std::vector<std::string>* werte = nullptr;
  while (!ausgabe.empty()) {
    const std::size_t ende = ausgabe.find('\n');
    std::string_view zeile = ausgabe.substr(0, ende);
    ausgabe.remove_prefix(ende == std::string_view::npos ? ausgabe.size() : ende + 1);
    if (!zeile.empty() && zeile.back() == '\r') zeile.remove_suffix(1);
    if (zeile.empty()) continue;
    if (zeile.starts_with("    ")) {
      if (werte != nullptr) werte->push_back(Wert(zeile));
    } else if (zeile.starts_with(kopf) && (zeile.size() == kopf.size() || zeile[kopf.size()] == '\\')) {
      const std::string unten(zeile.substr(std::min(zeile.size(), kopf.size() + 1)));
      werte = &schluessel[Teile(unten)];
    } else {
      return "(unerwartet) " + std::string(zeile);
    }
  }
  std::string text;
  for (auto& [teile, liste] : schluessel) {
    std::string name;
    for (const auto& teil : teile) name += (name.empty() ? "" : "\\") + teil;
    text += "[" + name + "]\n";
    std::sort(liste.begin(), liste.end());
    for (const auto& zeile : liste) text += zeile + "\n";
  }
  return text;
}

std::string RegAbfrage(const std::string& pfad) {
  const std::string schluessel = "HKCU\\" + pfad;
  // Under Wine the host's "wine reg", from outside the prefix's processes; on
  // Windows itself the system's reg.exe.
  if (!WirtsprogrammeFehlen()) {
    // A missing key is exit code 1 with the tool's message; anything else is the tool
    // failing to start under load, which is tried again rather than read as "missing".
    Befehlsausgabe ausgabe;
    for (int versuch = 0; versuch < 3; ++versuch) {
      ausgabe = Fuehre({"wine", "reg", "query", schluessel, "/s"});
      if (ausgabe.code == 0) return AlsInhalt(ausgabe.text, pfad);
      if (ausgabe.code == 1 && ausgabe.text.find("Unable to find") != std::string::npos) return "(fehlt)";
    }
    return "(wine reg gescheitert, Code " + std::to_string(ausgabe.code) + ") " + ausgabe.text;
  }
  Kind reg(Aufruf{.argumente = {"reg", "query", schluessel, "/s"}, .ausgabe = Aufruf::Ausgabe::Getrennt});
  const Kind::Ende ende = reg.Warte();
  return ende.code == 0 ? AlsInhalt(ende.ausgabe, pfad) : "(fehlt)";
}

}  // namespace velmar::test
