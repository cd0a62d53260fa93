// Starting a program on Windows: the argument list survives the single command
// line exactly as the system's own parser reads it back, and the facts about the
// system come from the system.
#include <windows.h>
#include <shellapi.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <thread>

#include "Plattform/Prozess.h"
#include "Plattform/System.h"
#include "Testhilfe/TempOrdner.h"
#include "Testhilfe/WarteBis.h"

namespace velmar::system {
namespace {

// Started as the child of the test below, this program writes the arguments as
// the system parses them from its command line (UTF-16, NUL after each), and as
// Argumente gives them to the programs of the system ("{datei}.eigen", UTF-8,
// NUL after each), and ends.
constexpr wchar_t kAntwortVariable[] = L"VELMAR_TEST_ARGUMENTE_NACH";

void SchreibeFertig(const std::wstring& ziel, const void* daten, std::size_t laenge) {
  const std::wstring neu = ziel + L".neu";
  HANDLE h = CreateFileW(neu.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  DWORD geschrieben = 0;
  WriteFile(h, daten, static_cast<DWORD>(laenge), &geschrieben, nullptr);
  CloseHandle(h);
  MoveFileExW(neu.c_str(), ziel.c_str(), MOVEFILE_REPLACE_EXISTING);
}

const bool kAlsKind = [] {
  wchar_t ziel[MAX_PATH * 4];
  if (GetEnvironmentVariableW(kAntwortVariable, ziel, MAX_PATH * 4) == 0) return false;
  std::string eigene;
  for (const std::string& argument : Argumente(0, nullptr)) eigene.append(argument).push_back('\0');
  SchreibeFertig(std::wstring(ziel) + L".eigen", eigene.data(), eigene.size());
  int anzahl = 0;
  wchar_t** argumente = CommandLineToArgvW(GetCommandLineW(), &anzahl);
  std::wstring alle;
  for (int i = 1; argumente != nullptr && i < anzahl; ++i) alle.append(argumente[i]).push_back(L'\0');
  SchreibeFertig(ziel, alle.data(), alle.size() * sizeof(wchar_t));
  ExitProcess(0);
}();

// Splits "a\0b\0" into {"a", "b"}.
template <typename Text>
std::vector<Text> Teile(const Text& alle) {
  std::vector<Text> teile;
  for (std::size_t anfang = 0; anfang < alle.size();) {
    const std::size_t ende = alle.find(typename Text::value_type{}, anfang);
    teile.push_back(alle.substr(anfang, ende - anfang));
    anfang = ende + 1;
  }
  return teile;
}

struct Kindargumente {
  std::vector<std::wstring> system;  // as CommandLineToArgvW splits them
  std::vector<std::string> eigene;   // as Argumente gives them
};

Kindargumente ArgumenteDesKindes(const std::vector<std::string>& argumente) {
  test::TempOrdner t;
  const std::filesystem::path antwort = t / "argumente";
  SetEnvironmentVariableW(kAntwortVariable, antwort.c_str());
  const bool gestartet = StarteLosgeloest(*EigenerPfad(), argumente, t.Pfad());
  SetEnvironmentVariableW(kAntwortVariable, nullptr);
  EXPECT_TRUE(gestartet);
  // The program's own list is written first, so both are there once this one is.
  EXPECT_TRUE(test::WarteBis([&] { return std::filesystem::exists(antwort); }, std::chrono::seconds(15)));
  const std::string bytes = test::Lies(antwort);
  std::wstring alle(bytes.size() / sizeof(wchar_t), L'\0');
  std::memcpy(alle.data(), bytes.data(), alle.size() * sizeof(wchar_t));
  return {Teile(alle), Teile(test::Lies(t / "argumente.eigen"))};
}

TEST(StarteLosgeloestWindows, ArgumenteKommenGenauSoAn) {
  ASSERT_FALSE(kAlsKind);
  const std::vector<std::string> argumente = {
      "einfach", "mit Leerzeichen", "", "\"", "a\"b", "ende\\", "zwei\\\\", "\\\"vorn", "a\\\\\"b",
      "tab\tund\nzeile", "\\\\server\\freigabe\\", "Größe ſ 中", " ", "--quelle=C:\\Pfad mit\\",
  };
  const Kindargumente an = ArgumenteDesKindes(argumente);
  ASSERT_EQ(an.system.size(), argumente.size());
  for (std::size_t i = 0; i < argumente.size(); ++i) {
    const std::u8string utf8 = std::filesystem::path(an.system[i]).u8string();
    EXPECT_EQ(std::string(utf8.begin(), utf8.end()), argumente[i]);
  }
  EXPECT_EQ(an.eigene, argumente);
}

TEST(StarteLosgeloestWindows, FalschWennDasSystemNichtStartet) {
  test::TempOrdner t;
  test::Schreibe(t / "text.exe", "kein Programm");
  EXPECT_FALSE(StarteLosgeloest(t / "fehlt.exe", {}, t.Pfad()));
  EXPECT_FALSE(StarteLosgeloest(t / "text.exe", {}, t.Pfad()));
  EXPECT_FALSE(StarteLosgeloest(t.Pfad(), {}, t.Pfad()));
  EXPECT_FALSE(StarteLosgeloest("", {}, t.Pfad()));
  EXPECT_FALSE(StarteLosgeloest(*EigenerPfad(), {}, t / "fehlt"));
}

TEST(SystemWindows, OrteUndTatsachenVomSystem) {
  EXPECT_EQ(Systemteil(), "win");
  const auto eigener = EigenerPfad();
  ASSERT_TRUE(eigener);
  EXPECT_EQ(eigener->filename(), "tests_Plattform.exe");
  EXPECT_TRUE(std::filesystem::exists(*eigener));
  for (const auto ordner :
       {BekannterOrdner::LokaleAnwendungsdaten, BekannterOrdner::Startmenueprogramme, BekannterOrdner::Desktop,
        BekannterOrdner::Windows}) {
    const auto pfad = Bekannt(ordner);
    ASSERT_TRUE(pfad);
    EXPECT_TRUE(pfad->is_absolute()) << pfad->string();
  }
  EXPECT_TRUE(std::filesystem::exists(*Bekannt(BekannterOrdner::Windows) / "explorer.exe"));
  SYSTEM_INFO info{};
  GetNativeSystemInfo(&info);
  EXPECT_EQ(IstArm64(), info.wProcessorArchitecture == PROCESSOR_ARCHITECTURE_ARM64);
  EXPECT_EQ(Prozessnummer(), static_cast<long>(GetCurrentProcessId()));
}

TEST(SystemWindows, UmgebungInUtf8) {
  SetEnvironmentVariableW(L"VELMAR_TEST_WERT", L"Größe ſ 中");
  EXPECT_EQ(Umgebung("VELMAR_TEST_WERT"), "Größe ſ 中");
  SetEnvironmentVariableW(L"VELMAR_TEST_WERT", L"");
  EXPECT_EQ(Umgebung("VELMAR_TEST_WERT"), "");
  SetEnvironmentVariableW(L"VELMAR_TEST_WERT", nullptr);
  EXPECT_EQ(Umgebung("VELMAR_TEST_WERT"), std::nullopt);
}

}  // namespace
}  // namespace velmar::system
