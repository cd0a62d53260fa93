#include "Regabfrage.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <vector>

#include "Plattform/Pfadtext.h"
#include "Plattform/Text.h"
#include "Testhilfe/Befehl.h"
#include "Testhilfe/Kind.h"
#include "Testhilfe/TempOrdner.h"

namespace velmar::test {

namespace {

// The bytes of an exported file: UTF-16 little-endian after its byte-order mark.
std::string AlsUtf8(const std::string& bytes) {
  std::u16string einheiten;
  for (std::size_t i = bytes.starts_with("\xFF\xFE") ? 2 : 0; i + 1 < bytes.size(); i += 2)
    einheiten += static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                       static_cast<unsigned char>(bytes[i + 1]) << 8);
  return text::AusUtf16(einheiten);
}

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

// The value's text of `"…"` with its escapes undone, from just after the opening quote;
// `rest` is left after the closing quote.
std::string Gequotet(std::string_view& rest) {
  std::string text;
  std::size_t i = 0;
  for (; i < rest.size() && rest[i] != '"'; ++i) {
    if (rest[i] == '\\' && i + 1 < rest.size()) ++i;
    text += rest[i];
  }
  rest.remove_prefix(std::min(rest.size(), i + 1));
  return text;
}

// One value line of an export, `"name"=…` or `@=…`, in the form of Registrierungsinhalt.
std::string Wert(std::string_view zeile) {
  std::string name = "@";
  if (zeile.starts_with('"')) {
    zeile.remove_prefix(1);
    name = Gequotet(zeile);
  } else {
    zeile.remove_prefix(1);
  }
  if (!zeile.starts_with('=')) return "  ?" + std::string(zeile);
  zeile.remove_prefix(1);
  std::string text = "  " + name + ": ";
  if (zeile.starts_with('"')) {
    zeile.remove_prefix(1);
    return text + "Text = \"" + Gequotet(zeile) + "\"";
  }
  if (zeile.starts_with("dword:")) return text + "Zahl = " + std::to_string(std::stoul(std::string(zeile.substr(6)), nullptr, 16));
  if (zeile.starts_with("hex(0):")) {
    std::string daten;
    for (const char c : zeile.substr(7))
      if (c != ',') daten += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text + (daten.empty() ? "Leer" : "Leer (" + daten + ")");
  }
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
    if (zeile.empty() || zeile.starts_with("Windows Registry Editor")) continue;
    if (zeile.starts_with('"') || zeile.starts_with('@')) {
      if (werte != nullptr) werte->push_back(Wert(zeile));
    } else if (zeile.starts_with("[" + kopf) && zeile.ends_with(']') &&
               (zeile.size() == kopf.size() + 2 || zeile[kopf.size() + 1] == '\\')) {
      zeile.remove_suffix(1);
      const std::string unten(zeile.substr(std::min(zeile.size(), kopf.size() + 2)));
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
  // Exported to a file, which is UTF-16: what "reg query" prints goes through the
  // console's OEM code page, where "C:\\users\\Jürgen Groß 漢" loses letters.
  // Under Wine the host's "wine reg", from outside the prefix's processes; on
  // Windows itself the system's reg.exe.
  TempOrdner ordner;
  const std::filesystem::path datei = ordner / "export.reg";
  const std::string ziel = dateien::Utf8(datei);
  if (!WirtsprogrammeFehlen()) {
    // A missing key is exit code 1 with the tool's message; anything else is the tool
    // failing to start under load, which is tried again rather than read as "missing".
    Befehlsausgabe ausgabe;
    for (int versuch = 0; versuch < 3; ++versuch) {
      ausgabe = Fuehre({"wine", "reg", "export", schluessel, ziel, "/y"});
      if (ausgabe.code == 0) return AlsInhalt(AlsUtf8(Lies(datei)), pfad);
      if (ausgabe.code == 1 && ausgabe.text.find("Unable to find") != std::string::npos) return "(fehlt)";
    }
    return "(wine reg gescheitert, Code " + std::to_string(ausgabe.code) + ") " + ausgabe.text;
  }
  Kind reg(Aufruf{.argumente = {"reg", "export", schluessel, ziel, "/y"}, .ausgabe = Aufruf::Ausgabe::Getrennt});
  const Kind::Ende ende = reg.Warte();
  return ende.code == 0 ? AlsInhalt(AlsUtf8(Lies(datei)), pfad) : "(fehlt)";
}

}  // namespace velmar::test
