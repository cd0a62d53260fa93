// What the shell's own reader (IShellLinkW, as Explorer loads a link) makes of
// the written links: target, arguments, working folder, icon and description
// come back exactly, non-ASCII text included. The target's folder is plain
// ASCII: Wine 8 reads only the ANSI form of the link's base path, where every
// character from U+0080 up is "?" (Windows reads its Unicode form; lnkinfo on
// Linux checks both forms of a non-ASCII target).
#include "Global.Aktualisierung/ShellLink.h"

#include <windows.h>
#include <objbase.h>
#include <shlobj.h>
#include <shobjidl.h>

#include <gtest/gtest.h>

#include <string>

#include "Plattform/Pfadtext.h"
#include "Testhilfe/TempOrdner.h"

namespace velmar::aktualisierung {
namespace {

// COM for the test's thread, released at the end.
class Com {
 public:
  Com() : bereit_(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) {}
  ~Com() {
    if (bereit_) CoUninitialize();
  }
  Com(const Com&) = delete;
  Com& operator=(const Com&) = delete;

 private:
  bool bereit_;
};

template <typename T>
class ComZeiger {
 public:
  ComZeiger() = default;
  ~ComZeiger() {
    if (p_ != nullptr) p_->Release();
  }
  ComZeiger(const ComZeiger&) = delete;
  ComZeiger& operator=(const ComZeiger&) = delete;
  T** Adresse() { return &p_; }
  T* operator->() const { return p_; }

 private:
  T* p_ = nullptr;
};

struct GelesenerLink {
  std::string ziel, argumente, arbeitsordner, symbol, beschreibung;
};

std::string Utf8(const wchar_t* text) { return dateien::Utf8(std::filesystem::path(text)); }

GelesenerLink LiesMitDerShell(const std::filesystem::path& datei) {
  ComZeiger<IShellLinkW> link;
  if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                              reinterpret_cast<void**>(link.Adresse()))))
    throw std::runtime_error("kein IShellLinkW");
  ComZeiger<IPersistFile> speicher;
  if (FAILED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(speicher.Adresse()))) ||
      FAILED(speicher->Load(datei.c_str(), STGM_READ)))
    throw std::runtime_error("Link nicht zu laden: " + dateien::Utf8(datei));
  GelesenerLink gelesen;
  wchar_t text[INFOTIPSIZE] = {};
  int symbolnummer = -1;
  if (SUCCEEDED(link->GetPath(text, MAX_PATH, nullptr, SLGP_RAWPATH))) gelesen.ziel = Utf8(text);
  text[0] = L'\0';
  if (SUCCEEDED(link->GetArguments(text, INFOTIPSIZE))) gelesen.argumente = Utf8(text);
  text[0] = L'\0';
  if (SUCCEEDED(link->GetWorkingDirectory(text, MAX_PATH))) gelesen.arbeitsordner = Utf8(text);
  text[0] = L'\0';
  if (SUCCEEDED(link->GetIconLocation(text, MAX_PATH, &symbolnummer))) gelesen.symbol = Utf8(text);
  if (symbolnummer != 0 && !gelesen.symbol.empty()) gelesen.symbol += "," + std::to_string(symbolnummer);
  text[0] = L'\0';
  if (SUCCEEDED(link->GetDescription(text, INFOTIPSIZE))) gelesen.beschreibung = Utf8(text);
  return gelesen;
}

TEST(ShellLink, DieShellLiestJedesFeld) {
  Com com;
  test::TempOrdner t;
  // A real target, as the launcher's links have one.
  const std::filesystem::path programm = t / "Velmar" / "velmar.exe";
  test::Schreibe(programm, "MZ");
  test::Schreibe(t / "Jürgen – Symbole" / "studio.ico", "");
  const Verknuepfung mitAllem{
      .Ziel = dateien::Utf8(programm),
      .Argumente = "--starte studio -- \"C:\\Projekte\\Mappe ö.sln\"",
      .Arbeitsordner = dateien::Utf8(t / "Arbeit ü"),
      .Symbol = dateien::Utf8(t / "Jürgen – Symbole" / "studio.ico"),
      .Beschreibung = "Velmar Studio – Entwicklung 日本",
  };
  ShellLink::Schreibe(t / "Velmar Studio.lnk", mitAllem);
  const GelesenerLink gelesen = LiesMitDerShell(t / "Velmar Studio.lnk");
  EXPECT_EQ(gelesen.ziel, mitAllem.Ziel);
  EXPECT_EQ(gelesen.argumente, mitAllem.Argumente);
  EXPECT_EQ(gelesen.arbeitsordner, mitAllem.Arbeitsordner);
  EXPECT_EQ(gelesen.symbol, mitAllem.Symbol);
  EXPECT_EQ(gelesen.beschreibung, mitAllem.Beschreibung);

  ShellLink::Schreibe(t / "nur Ziel.lnk", {.Ziel = dateien::Utf8(programm)});
  const GelesenerLink schlicht = LiesMitDerShell(t / "nur Ziel.lnk");
  EXPECT_EQ(schlicht.ziel, dateien::Utf8(programm));
  EXPECT_EQ(schlicht.argumente, "");
  EXPECT_EQ(schlicht.arbeitsordner, "");
  EXPECT_EQ(schlicht.beschreibung, "");
}

}  // namespace
}  // namespace velmar::aktualisierung
