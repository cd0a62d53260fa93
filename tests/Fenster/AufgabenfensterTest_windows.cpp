// The task dialog on a real desktop (Wine on Xvfb): found by its title and driven
// by window messages as a user's clicks arrive, every page photographed.
#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <future>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "Bildschirm.h"
#include "Plattform/Text.h"
#include "Starter/Anzeige/Aufgabenfenster.h"
#include "Vielberichte.h"

namespace velmar::starter {
namespace {

using namespace std::chrono_literals;

constexpr int Schliessknopf = 8;  // IDCLOSE, the common Close button

// The dialog's window, found by its title as a user's tool would; none after 10 s.
HWND Dialog(const wchar_t* titel = L"Velmar Studio") {
  for (int i = 0; i < 200; ++i) {
    if (HWND fenster = FindWindowW(nullptr, titel); fenster != nullptr && IsWindowVisible(fenster)) return fenster;
    std::this_thread::sleep_for(50ms);
  }
  return nullptr;
}

// Clicks the button as the mouse would, once the page that has it is up.
void Klicke(HWND fenster, int knopf) {
  HWND schalter = nullptr;
  for (int i = 0; i < 200 && (schalter = GetDlgItem(fenster, knopf)) == nullptr; ++i) std::this_thread::sleep_for(50ms);
  PostMessageW(schalter, BM_CLICK, 0, 0);
}

// Closes the window by its close box, once the page with the Close button is up.
void SchliesseFenster(HWND fenster) {
  for (int i = 0; i < 200 && GetDlgItem(fenster, Schliessknopf) == nullptr; ++i) std::this_thread::sleep_for(50ms);
  PostMessageW(fenster, WM_SYSCOMMAND, SC_CLOSE, 0);
}

// Photographs the screen once the new page has been drawn (more than a handful
// of colours), at most after 5 s.
int Foto(const std::string& name) {
  int farben = 0;
  for (int i = 0; i < 10 && farben <= 16; ++i) {
    std::this_thread::sleep_for(500ms);
    farben = test::Bildschirmfoto(name);
  }
  return farben;
}

// True when a control of the dialog shows a text that holds `teil`.
bool ZeigtText(HWND fenster, const std::string& teil) {
  struct Suche {
    std::u16string teil;
    bool gefunden = false;
  } suche{text::ZuUtf16(teil)};
  EnumChildWindows(
      fenster,
      [](HWND kind, LPARAM daten) -> BOOL {
        auto* s = reinterpret_cast<Suche*>(daten);
        wchar_t puffer[4096] = {};
        const int laenge = GetWindowTextW(kind, puffer, 4096);
        const std::u16string text(puffer, puffer + laenge);
        if (text.find(s->teil) != std::u16string::npos) s->gefunden = true;
        return !s->gefunden;
      },
      reinterpret_cast<LPARAM>(&suche));
  return suche.gefunden;
}

Installationsangaben Angaben() {
  return {"Velmar Studio", "2.0.0.1", "C:\\Nutzer\\Velmar\\studio", "C:\\Nutzer\\Velmar\\velmar.exe",
          {"C:\\Nutzer\\Desktop\\Velmar Studio.lnk"}, "C:\\Nutzer\\Velmar\\protokoll\\starter.log"};
}

TEST(Aufgabenfenster, ManifestBringtCommonControls6) {
  // Wine's comctl32 exports the task dialog either way; the side-by-side assembly
  // of version 6 is loaded only through the manifest in this program's resources.
  HMODULE bibliothek = LoadLibraryW(L"comctl32.dll");
  ASSERT_NE(bibliothek, nullptr);
  wchar_t pfad[MAX_PATH] = {};
  GetModuleFileNameW(bibliothek, pfad, MAX_PATH);
  std::wstring klein(pfad);
  for (wchar_t& c : klein) c = towlower(c);
  EXPECT_NE(klein.find(L"\\winsxs\\"), std::wstring::npos) << "comctl32 aus " << std::filesystem::path(pfad).string();
  EXPECT_NE(klein.find(L"common-controls"), std::wstring::npos);
}

TEST(Aufgabenfenster, FertigseiteStartetMitEigenemKnopf) {
  Aufgabenfenster fenster("C:\\Nutzer\\Desktop");
  std::stop_source abbruch;
  fenster.Zeige("Velmar Studio", "C:\\Nutzer\\Velmar\\studio", abbruch);
  HWND dialog = Dialog();
  ASSERT_NE(dialog, nullptr);
  fenster.Report({"Lädt Fassung 2.0.0.1 …", 1572864, 3145728});
  EXPECT_GT(Foto("windows-fortschritt"), 16);

  auto fertig = std::async(std::launch::async, [&] { return fenster.Fertig(Angaben()); });
  EXPECT_GT(Foto("windows-fertig"), 16);
  ASSERT_EQ(fertig.wait_for(0s), std::future_status::timeout) << "Fertig wartet auf den Nutzer";
  Klicke(Dialog(), Aufgabenfenster::StartenKnopf);
  EXPECT_TRUE(fertig.get());
  EXPECT_FALSE(abbruch.stop_requested());
}

TEST(Aufgabenfenster, SchliessenNachDemWechselBrichtNichtsAb) {
  struct Fall {
    const char* name;
    bool fehlerseite;
    int knopf;
    bool erwartet;
  };
  // The close box arrives as IDCANCEL (knopf 0 below).
  for (const Fall& fall : {Fall{"Schliessen", false, Schliessknopf, false}, Fall{"Schliessfeld", false, 0, false},
                           Fall{"Fehlerseite", true, Schliessknopf, true}}) {
    SCOPED_TRACE(fall.name);
    Aufgabenfenster fenster("C:\\Nutzer\\Desktop");
    std::stop_source abbruch;
    fenster.Zeige("Velmar Studio", "C:\\Nutzer\\Velmar\\studio", abbruch);
    ASSERT_NE(Dialog(), nullptr);
    auto antwort = std::async(std::launch::async, [&] {
      return fall.fehlerseite ? fenster.Fehler("Velmar Studio", "Die Quelle ist nicht erreichbar.",
                                               "C:\\Nutzer\\Velmar\\protokoll\\starter.log")
                              : fenster.Fertig(Angaben());
    });
    if (fall.fehlerseite) {
      EXPECT_GT(Foto("windows-fehler"), 16);
    }
    if (fall.knopf != 0) {
      Klicke(Dialog(), fall.knopf);
    } else {
      SchliesseFenster(Dialog());
    }
    EXPECT_EQ(antwort.get(), fall.erwartet);
    EXPECT_FALSE(abbruch.stop_requested()) << "nach dem Seitenwechsel bricht kein Knopf ab";
  }
}

TEST(Aufgabenfenster, AbbrechenSignalisiertDenAbbruch) {
  Aufgabenfenster fenster("C:\\Nutzer\\Desktop");
  std::stop_source abbruch;
  fenster.Zeige("Velmar Studio", "C:\\Nutzer\\Velmar\\studio", abbruch);
  HWND dialog = Dialog();
  ASSERT_NE(dialog, nullptr);
  Klicke(dialog, IDCANCEL);
  for (int i = 0; i < 100 && IsWindow(dialog); ++i) std::this_thread::sleep_for(50ms);
  EXPECT_FALSE(IsWindow(dialog)) << "der Dialog schliesst sofort";
  EXPECT_TRUE(abbruch.stop_requested());
  // The dialog is gone: no page to change to, and the user cancelled.
  testing::internal::CaptureStderr();
  EXPECT_FALSE(fenster.Fertig(Angaben()));
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Aufgabendialog: schon geschlossen.\n");
}

// The download's byte counter reports from many threads; the page draws each
// percentage at most once, never goes back, and ends at what was reported last.
TEST(Aufgabenfenster, VieleThreadsZeichnenNurWasDieSeiteBraucht) {
  Aufgabenfenster fenster("C:\\Nutzer\\Desktop");
  std::stop_source abbruch;
  fenster.Zeige("Velmar Studio", "C:\\Nutzer\\Velmar\\studio", abbruch);
  HWND dialog = Dialog();
  ASSERT_NE(dialog, nullptr);
  test::LadeAusVielenThreads(fenster, 8, 4000);
  for (int i = 0; i < 200 && fenster.Gezeichnet().prozent != 100; ++i) std::this_thread::sleep_for(50ms);
  const auto gezeichnet = fenster.Gezeichnet();
  EXPECT_EQ(gezeichnet.prozent, 100);
  EXPECT_EQ(gezeichnet.moduswechsel, 1);
  EXPECT_GE(gezeichnet.balkenstaende, 1);
  EXPECT_LE(gezeichnet.balkenstaende, 101) << "jeder Prozentwert höchstens einmal";
  EXPECT_LE(gezeichnet.inhalte, 101) << "jeder Prozentwert höchstens einmal";
  EXPECT_TRUE(ZeigtText(dialog, "0,0 MB von 0,0 MB (100 %)")) << "der letzte Stand steht im Dialog";
  EXPECT_GT(Foto("windows-viele"), 16);
  EXPECT_FALSE(abbruch.stop_requested());
}

// Cancel runs the installation's stop callbacks on the dialog thread; one that
// waits (here: until every report has returned) must not stall the reports.
TEST(Aufgabenfenster, BerichteWartenNieAufDenDialog) {
  std::stop_source abbruch;
  std::promise<void> berichtet;
  std::shared_future<void> alleZurueck = berichtet.get_future().share();
  std::atomic<bool> haelt{false};
  std::stop_callback rueckruf(abbruch.get_token(), [&] {
    haelt.store(true);
    alleZurueck.wait();
  });
  Aufgabenfenster fenster("C:\\Nutzer\\Desktop");
  // Goes first: the dialog thread is let go on every path, before the window is closed.
  test::Freigabe freigabe(berichtet);
  fenster.Zeige("Velmar Studio", "C:\\Nutzer\\Velmar\\studio", abbruch);
  HWND dialog = Dialog();
  ASSERT_NE(dialog, nullptr);
  fenster.Report({test::Ladetext, 0, 0});
  Klicke(dialog, IDCANCEL);
  for (int i = 0; i < 200 && !haelt.load(); ++i) std::this_thread::sleep_for(50ms);
  ASSERT_TRUE(haelt.load()) << "der Dialog-Thread steht im Abbruch";
  // A report that waited for the dialog thread would never return here.
  test::LadeAusVielenThreads(fenster, 8, 2000);
  freigabe.Gib();
  for (int i = 0; i < 100 && IsWindow(dialog); ++i) std::this_thread::sleep_for(50ms);
  EXPECT_FALSE(IsWindow(dialog));
  EXPECT_TRUE(abbruch.stop_requested());
}

TEST(Aufgabenfenster, OhneDialogStartetDasProdukt) {
  Aufgabenfenster fenster("C:\\Nutzer\\Desktop");
  fenster.Report({"Lädt Fassung 2.0.0.1 …", 1, 2});
  testing::internal::CaptureStderr();
  EXPECT_TRUE(fenster.Fertig(Angaben()));
  EXPECT_FALSE(fenster.Fehler("Velmar Studio", "x", "C:\\p\\starter.log"));
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "Aufgabendialog: schon geschlossen.\nAufgabendialog: schon geschlossen.\n");
}

TEST(Aufgabenfenster, SchliesstBeimAufraeumen) {
  std::stop_source abbruch;
  HWND dialog = nullptr;
  const auto anfang = std::chrono::steady_clock::now();
  {
    Aufgabenfenster fenster("C:\\Nutzer\\Desktop");
    fenster.Zeige("Velmar Studio", "C:\\Nutzer\\Velmar\\studio", abbruch);
    dialog = Dialog();
    ASSERT_NE(dialog, nullptr);
  }
  EXPECT_LT(std::chrono::steady_clock::now() - anfang, 10s);
  EXPECT_FALSE(IsWindow(dialog));
}

}  // namespace
}  // namespace velmar::starter
