#include "Plattform/Fenster.h"
#include "Plattform/Fensterprobe.h"

#include <windows.h>
#include <commctrl.h>
#include <objbase.h>
#include <shellapi.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <new>
#include <set>
#include <thread>
#include <utility>

#include "Plattform/System.h"
#include "Plattform/Windowshilfe.h"

// The task dialog reads its configuration byte by byte in the packed layout of
// the Common Controls: 160 bytes on 64-bit systems, buttons of 12 bytes. The
// structures come from the mingw-w64 headers; these checks keep them honest.
static_assert(sizeof(void*) == 8, "the launcher is a 64-bit program");
static_assert(sizeof(TASKDIALOG_BUTTON) == 12);
static_assert(offsetof(TASKDIALOG_BUTTON, nButtonID) == 0);
static_assert(offsetof(TASKDIALOG_BUTTON, pszButtonText) == 4);
static_assert(sizeof(TASKDIALOGCONFIG) == 160);
static_assert(offsetof(TASKDIALOGCONFIG, cbSize) == 0);
static_assert(offsetof(TASKDIALOGCONFIG, hwndParent) == 4);
static_assert(offsetof(TASKDIALOGCONFIG, hInstance) == 12);
static_assert(offsetof(TASKDIALOGCONFIG, dwFlags) == 20);
static_assert(offsetof(TASKDIALOGCONFIG, dwCommonButtons) == 24);
static_assert(offsetof(TASKDIALOGCONFIG, pszWindowTitle) == 28);
static_assert(offsetof(TASKDIALOGCONFIG, pszMainIcon) == 36);
static_assert(offsetof(TASKDIALOGCONFIG, pszMainInstruction) == 44);
static_assert(offsetof(TASKDIALOGCONFIG, pszContent) == 52);
static_assert(offsetof(TASKDIALOGCONFIG, cButtons) == 60);
static_assert(offsetof(TASKDIALOGCONFIG, pButtons) == 64);
static_assert(offsetof(TASKDIALOGCONFIG, nDefaultButton) == 72);
static_assert(offsetof(TASKDIALOGCONFIG, cRadioButtons) == 76);
static_assert(offsetof(TASKDIALOGCONFIG, pRadioButtons) == 80);
static_assert(offsetof(TASKDIALOGCONFIG, nDefaultRadioButton) == 88);
static_assert(offsetof(TASKDIALOGCONFIG, pszVerificationText) == 92);
static_assert(offsetof(TASKDIALOGCONFIG, pszExpandedInformation) == 100);
static_assert(offsetof(TASKDIALOGCONFIG, pszExpandedControlText) == 108);
static_assert(offsetof(TASKDIALOGCONFIG, pszCollapsedControlText) == 116);
static_assert(offsetof(TASKDIALOGCONFIG, pszFooterIcon) == 124);
static_assert(offsetof(TASKDIALOGCONFIG, pszFooter) == 132);
static_assert(offsetof(TASKDIALOGCONFIG, pfCallback) == 140);
static_assert(offsetof(TASKDIALOGCONFIG, lpCallbackData) == 148);
static_assert(offsetof(TASKDIALOGCONFIG, cxWidth) == 156);

namespace velmar::fenster {

namespace {

// Values of the task dialog API, as it defines them.
constexpr std::uint32_t MitLinks = 0x0001;           // TDF_ENABLE_HYPERLINKS, added to every page
constexpr std::uint32_t Abbrechbar = 0x0008;         // TDF_ALLOW_DIALOG_CANCELLATION, every page
constexpr std::uint32_t DetailsUnten = 0x0040;       // TDF_EXPAND_FOOTER_AREA, a page with details
constexpr std::uint32_t Laufbalken = 0x0400;         // TDF_SHOW_MARQUEE_PROGRESS_BAR, a page with progress
constexpr std::uint32_t KnopfAbbrechen = 0x0008;     // TDCBF_CANCEL_BUTTON
constexpr std::uint32_t KnopfSchliessen = 0x0020;    // TDCBF_CLOSE_BUTTON
constexpr std::uint16_t SymbolInformation = 0xFFFD;  // TD_INFORMATION_ICON
constexpr std::uint16_t SymbolFehler = 0xFFFE;       // TD_ERROR_ICON

static_assert(MitLinks == TDF_ENABLE_HYPERLINKS);
static_assert(Abbrechbar == TDF_ALLOW_DIALOG_CANCELLATION);
static_assert(DetailsUnten == TDF_EXPAND_FOOTER_AREA);
static_assert(Laufbalken == TDF_SHOW_MARQUEE_PROGRESS_BAR);
static_assert(KnopfAbbrechen == TDCBF_CANCEL_BUTTON);
static_assert(KnopfSchliessen == TDCBF_CLOSE_BUTTON);
static_assert(Abbrechen == IDCANCEL);
static_assert(Schliessen == IDCLOSE);

constexpr UINT Erstellt = 0;                  // TDN_CREATED
constexpr UINT Gewechselt = 1;                // TDN_NAVIGATED
constexpr UINT Geklickt = 2;                  // TDN_BUTTON_CLICKED
constexpr UINT LinkGeklickt = 3;              // TDN_HYPERLINK_CLICKED
constexpr UINT Zerstoert = 5;                 // TDN_DESTROYED
constexpr UINT SeiteWechseln = 1125;          // TDM_NAVIGATE_PAGE
constexpr UINT LaufbalkenModus = 1127;        // TDM_SET_MARQUEE_PROGRESS_BAR
constexpr UINT BalkenStand = 1130;            // TDM_SET_PROGRESS_BAR_POS
constexpr UINT LaufbalkenLauf = 1131;         // TDM_SET_PROGRESS_BAR_MARQUEE
constexpr UINT ElementText = 1132;            // TDM_SET_ELEMENT_TEXT
constexpr WPARAM Inhaltselement = 0;          // TDE_CONTENT
constexpr LPARAM Lauftakt = 30;               // ms between two steps of the running bar

using Dialogfunktion = HRESULT(WINAPI*)(const TASKDIALOGCONFIG*, int*, int*, BOOL*);

// TaskDialogIndirect of the Common Controls the process's activation context
// names (version 6 through the application manifest); none on systems without it.
Dialogfunktion SucheDialogfunktion() {
  HMODULE bibliothek = LoadLibraryW(L"comctl32.dll");
  if (bibliothek == nullptr) return nullptr;
  return reinterpret_cast<Dialogfunktion>(reinterpret_cast<void*>(GetProcAddress(bibliothek, "TaskDialogIndirect")));
}

// Names the calling thread, where the system can (Windows 10 and later).
void BenenneThread(const wchar_t* name) {
  using Benenner = HRESULT(WINAPI*)(HANDLE, PCWSTR);
  HMODULE kern = GetModuleHandleW(L"kernel32.dll");
  if (kern == nullptr) return;
  auto benenne = reinterpret_cast<Benenner>(reinterpret_cast<void*>(GetProcAddress(kern, "SetThreadDescription")));
  if (benenne != nullptr) benenne(GetCurrentThread(), name);
}

// The message that wakes the dialog thread for a redraw, the process's own.
UINT Weckmeldung() {
  static const UINT meldung = RegisterWindowMessageW(L"Velmar.Aufgabendialog.Abgleich");
  return meldung;
}

constexpr const wchar_t* Eigenschaft = L"Velmar.Aufgabendialog";

void Fehlerstrom(const std::string& text) {
  std::fputs((text + "\n").c_str(), stderr);
  std::fflush(stderr);
}

// Runs explorer.exe (by its full path, never found through the search path) with
// the argument text as it stands; a failure to start it is ignored.
void Explorer(const std::wstring& argumente) {
  const std::filesystem::path windows =
      system::Bekannt(system::BekannterOrdner::Windows).value_or(std::filesystem::path(L"C:\\Windows"));
  const std::wstring programm = (windows / L"explorer.exe").native();
  std::wstring zeile = L"\"" + programm + L"\" " + argumente;
  STARTUPINFOW start{};
  start.cb = sizeof start;
  PROCESS_INFORMATION prozess{};
  if (CreateProcessW(programm.c_str(), zeile.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &start, &prozess)) {
    CloseHandle(prozess.hThread);
    CloseHandle(prozess.hProcess);
  }
}

// The dialogs whose callbacks may arrive: data that leads to none is ignored.
std::mutex lebendeMutex;
std::set<const void*> lebende;
// The dialog shown last, for the window tests' probe.
std::weak_ptr<Zustand> neuester;

}  // namespace

struct Zustand {
  Zustand() {
    std::lock_guard sperre(lebendeMutex);
    lebende.insert(this);
  }
  ~Zustand() {
    {
      std::lock_guard sperre(lebendeMutex);
      lebende.erase(this);
    }
    for (HLOCAL block : bloecke) LocalFree(block);
  }
  Zustand(const Zustand&) = delete;
  Zustand& operator=(const Zustand&) = delete;

  // A zeroed native block, freed with the dialog.
  void* Belege(std::size_t groesse) {
    std::lock_guard sperre(blockMutex);
    bloecke.reserve(bloecke.size() + 1);
    HLOCAL block = LocalAlloc(LPTR, groesse);
    if (block == nullptr) throw std::bad_alloc();
    bloecke.push_back(block);
    return block;
  }

  // The text as UTF-16 with its terminating zero, in a native block.
  const wchar_t* Kopie(std::string_view text) {
    const std::wstring breit = windows::Breit(text);
    auto* block = static_cast<wchar_t*>(Belege((breit.size() + 1) * sizeof(wchar_t)));
    std::memcpy(block, breit.c_str(), (breit.size() + 1) * sizeof(wchar_t));
    return block;
  }

  TASKDIALOGCONFIG* Baue(const Seite& s) {
    // The buttons the dialog names itself are common buttons, the others its own.
    std::vector<const Knopf*> eigene;
    DWORD gemeinsame = 0;
    for (const Knopf& k : s.knoepfe) {
      if (k.kennung == Abbrechen)
        gemeinsame |= KnopfAbbrechen;
      else if (k.kennung == Schliessen)
        gemeinsame |= KnopfSchliessen;
      else
        eigene.push_back(&k);
    }
    auto* feld =
        static_cast<TASKDIALOG_BUTTON*>(Belege(sizeof(TASKDIALOG_BUTTON) * std::max<std::size_t>(1, eigene.size())));
    for (std::size_t i = 0; i < eigene.size(); ++i) {
      feld[i].nButtonID = eigene[i]->kennung;
      feld[i].pszButtonText = Kopie(eigene[i]->text);
    }
    auto* seite = static_cast<TASKDIALOGCONFIG*>(Belege(sizeof(TASKDIALOGCONFIG)));
    seite->cbSize = sizeof(TASKDIALOGCONFIG);
    seite->dwFlags = MitLinks | Abbrechbar | (s.fortschritt ? Laufbalken : 0) | (s.einzelheiten ? DetailsUnten : 0);
    seite->dwCommonButtons = gemeinsame;
    seite->pszWindowTitle = Kopie(s.titel);
    seite->pszMainIcon = MAKEINTRESOURCEW(s.symbol == Symbol::Fehler ? SymbolFehler : SymbolInformation);
    seite->pszMainInstruction = Kopie(s.anweisung);
    seite->pszContent = Kopie(s.inhalt);
    seite->cButtons = static_cast<UINT>(eigene.size());
    seite->pButtons = eigene.empty() ? nullptr : feld;
    seite->nDefaultButton = eigene.empty() ? 0 : eigene.front()->kennung;
    if (s.einzelheiten) {
      seite->pszExpandedInformation = Kopie(*s.einzelheiten);
      seite->pszExpandedControlText = Kopie("Einzelheiten verbergen");
      seite->pszCollapsedControlText = Kopie("Einzelheiten zeigen");
    }
    seite->pfCallback = &Zustand::Rueckruf;
    seite->lpCallbackData = reinterpret_cast<LONG_PTR>(this);
    return seite;
  }

  // Calls the Meldung, unless the dialog's owner has left.
  template <typename F>
  void Rufe(F&& ruf) {
    std::lock_guard sperre(rufMutex);
    if (!verlassen) ruf(meldungen);
  }

  static HRESULT CALLBACK Rueckruf(HWND fenster, UINT meldung, WPARAM wparam, LPARAM lparam, LONG_PTR daten) {
    Zustand* selbst = nullptr;
    {
      std::lock_guard sperre(lebendeMutex);
      if (lebende.contains(reinterpret_cast<const void*>(daten))) selbst = reinterpret_cast<Zustand*>(daten);
    }
    if (selbst == nullptr) return S_OK;
    switch (meldung) {
      case Erstellt:
        selbst->fenster.store(fenster);
        selbst->Unterklasse(fenster);
        if (selbst->laufbalken) SendMessageW(fenster, LaufbalkenLauf, 1, Lauftakt);
        selbst->Bereit();
        break;
      case Gewechselt:
        selbst->fenster.store(fenster);
        break;
      case Geklickt:
        if (selbst->stumm.load()) break;
        selbst->Rufe([&](Meldungen& m) {
          if (m.knopf) m.knopf(static_cast<int>(wparam));
        });
        break;
      case LinkGeklickt:
        if (lparam != 0) {
          const std::string ziel = windows::Schmal(reinterpret_cast<const wchar_t*>(lparam));
          selbst->Rufe([&](Meldungen& m) {
            if (m.link) m.link(ziel);
          });
        }
        break;
      case Zerstoert:
        selbst->fenster.store(nullptr);
        break;
      default:
        break;
    }
    return S_OK;
  }

  // The dialog's own window procedure, in front of the task dialog's: it takes the
  // wake-up message (posted, so no other thread ever waits for the dialog) and
  // steps aside when the window goes.
  void Unterklasse(HWND dialog) {
    SetPropW(dialog, Eigenschaft, this);
    alteProzedur = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrW(dialog, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&Zustand::Fensterprozedur)));
  }

  static LRESULT CALLBACK Fensterprozedur(HWND fenster, UINT meldung, WPARAM wparam, LPARAM lparam) {
    auto* selbst = static_cast<Zustand*>(GetPropW(fenster, Eigenschaft));
    if (selbst == nullptr) return DefWindowProcW(fenster, meldung, wparam, lparam);
    const WNDPROC alt = selbst->alteProzedur;
    if (meldung == Weckmeldung()) {
      // Cleared first: a report that comes while this one draws wakes the dialog again.
      selbst->geweckt.store(false);
      Zeichenflaeche flaeche(*selbst);
      selbst->Rufe([&](Meldungen& m) {
        if (m.abgleich) m.abgleich(flaeche);
      });
      return 0;
    }
    if (meldung == WM_NCDESTROY) {
      SetWindowLongPtrW(fenster, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(alt));
      RemovePropW(fenster, Eigenschaft);
    }
    return CallWindowProcW(alt, fenster, meldung, wparam, lparam);
  }

  void Bereit() {
    {
      std::lock_guard sperre(mutex);
      bereit = true;
    }
    signal.notify_all();
  }

  void Dialogthread(TASKDIALOGCONFIG* seite, Dialogfunktion dialog) {
    BenenneThread(L"Starterfenster");
    const HRESULT apartment = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
    int geschlossen = 0;
    const HRESULT ergebnis = dialog(seite, &geschlossen, nullptr, nullptr);
    if (FAILED(ergebnis)) {
      char code[16];
      std::snprintf(code, sizeof code, "%08lX", static_cast<unsigned long>(ergebnis));
      Fehlerstrom(std::string("Aufgabendialog: Fehler 0x") + code + ".");
      geschlossen = 0;
    }
    if (stumm.load()) geschlossen = 0;
    if (SUCCEEDED(apartment)) CoUninitialize();
    fenster.store(nullptr);
    {
      std::lock_guard sperre(mutex);
      knopf = geschlossen;
      beendet = true;
    }
    Bereit();
  }

  std::mutex blockMutex;
  std::vector<HLOCAL> bloecke;
  bool laufbalken = false;
  std::thread thread;
  std::atomic<HWND> fenster{nullptr};
  std::atomic<bool> geweckt{false};
  std::atomic<bool> stumm{false};  // closed by its owner: no button to report
  WNDPROC alteProzedur = nullptr;

  std::mutex rufMutex;
  Meldungen meldungen;
  bool verlassen = false;

  // The ready signal: the dialog is up, or its thread has ended.
  std::mutex mutex;
  std::condition_variable signal;
  bool bereit = false;
  bool beendet = false;
  int knopf = 0;
};

Fenster::Fenster(std::shared_ptr<Zustand> innen) : innen_(std::move(innen)) {}

std::unique_ptr<Fenster> Fenster::Zeige(const Seite& seite, Meldungen meldungen, std::chrono::milliseconds frist) {
  const Dialogfunktion dialog = SucheDialogfunktion();
  if (dialog == nullptr) return nullptr;
  auto innen = std::make_shared<Zustand>();
  innen->meldungen = std::move(meldungen);
  innen->laufbalken = seite.fortschritt;
  TASKDIALOGCONFIG* erste = innen->Baue(seite);
  // The thread keeps the dialog's memory for as long as the dialog may read it.
  innen->thread = std::thread([innen, erste, dialog] { innen->Dialogthread(erste, dialog); });
  {
    std::unique_lock sperre(innen->mutex);
    innen->signal.wait_for(sperre, frist, [&] { return innen->bereit; });
  }
  {
    std::lock_guard sperre(lebendeMutex);
    neuester = innen;
  }
  return std::unique_ptr<Fenster>(new Fenster(std::move(innen)));
}

Fenster::~Fenster() {
  Zustand& i = *innen_;
  if (!i.thread.joinable()) return;
  i.stumm.store(true);
  if (HWND offen = i.fenster.load()) PostMessageW(offen, WM_CLOSE, 0, 0);
  bool zu = false;
  {
    std::unique_lock sperre(i.mutex);
    zu = i.signal.wait_for(sperre, Schliesszeit, [&] { return i.beendet; });
  }
  if (zu) {
    i.thread.join();
    return;
  }
  // The dialog still runs and reads its pages: they stay with its thread, which
  // reports to no one from now on.
  {
    std::lock_guard sperre(i.rufMutex);
    i.verlassen = true;
  }
  i.thread.detach();
}

bool Fenster::Offen() const { return innen_->fenster.load() != nullptr; }

void Fenster::Wecke() {
  HWND offen = innen_->fenster.load();
  if (offen == nullptr || innen_->geweckt.exchange(true)) return;
  if (!PostMessageW(offen, Weckmeldung(), 0, 0)) innen_->geweckt.store(false);
}

void Zeichenflaeche::LaufbalkenAus() {
  if (HWND offen = zustand_.fenster.load()) {
    // The running bar's timer stops before the bar leaves its running mode.
    SendMessageW(offen, LaufbalkenLauf, 0, 0);
    SendMessageW(offen, LaufbalkenModus, 0, 0);
  }
}

void Zeichenflaeche::Balkenstand(int prozent) {
  if (HWND offen = zustand_.fenster.load()) SendMessageW(offen, BalkenStand, static_cast<WPARAM>(prozent), 0);
}

void Zeichenflaeche::Inhalt(const std::string& text) {
  if (HWND offen = zustand_.fenster.load()) {
    const std::wstring breit = windows::Breit(text);
    SendMessageW(offen, ElementText, Inhaltselement, reinterpret_cast<LPARAM>(breit.c_str()));
  }
}

bool Fenster::Wechsle(const Seite& seite) {
  HWND offen = innen_->fenster.load();
  if (offen == nullptr || !innen_->thread.joinable()) return false;
  TASKDIALOGCONFIG* neu = innen_->Baue(seite);
  SendMessageW(offen, SeiteWechseln, 0, reinterpret_cast<LPARAM>(neu));
  return true;
}

void Fenster::Schliesse() {
  innen_->stumm.store(true);
  if (HWND offen = innen_->fenster.load()) PostMessageW(offen, WM_CLOSE, 0, 0);
}

int Fenster::WarteAufEnde() {
  if (innen_->thread.joinable()) innen_->thread.join();
  std::lock_guard sperre(innen_->mutex);
  return innen_->knopf;
}

bool Fenster::Verfuegbar() { return true; }

std::string_view Fenster::Name() { return "Aufgabendialog"; }

// The task dialog belongs to the session the process runs in, which ends with it.
bool Fenster::AnzeigeWeg() { return false; }

void OeffneDatei(const std::filesystem::path& datei) {
  ShellExecuteW(nullptr, L"open", datei.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
}

void ZeigeImOrdner(const std::filesystem::path& datei) { Explorer(L"/select,\"" + datei.native() + L"\""); }

void OeffneOrdner(const std::filesystem::path& ordner) { Explorer(L"\"" + ordner.native() + L"\""); }

namespace probe {

namespace {

// The window of the dialog shown last, while it is open.
HWND Offenes() {
  std::shared_ptr<Zustand> zustand;
  {
    std::lock_guard sperre(lebendeMutex);
    zustand = neuester.lock();
  }
  return zustand ? zustand->fenster.load() : nullptr;
}

std::string Fenstertext(HWND fenster) {
  wchar_t puffer[4096] = {};
  const int laenge = GetWindowTextW(fenster, puffer, 4096);
  return windows::Schmal(std::wstring_view(puffer, static_cast<std::size_t>(std::max(0, laenge))));
}

// The text as shown: a hyperlink <a href="...">text</a> as its text.
std::string OhneLinks(std::string text) {
  for (std::size_t a; (a = text.find("<a href=\"")) != std::string::npos;) {
    const std::size_t zu = text.find("\">", a);
    if (zu == std::string::npos) break;
    text.erase(a, zu + 2 - a);
  }
  for (std::size_t e; (e = text.find("</a>")) != std::string::npos;) text.erase(e, 4);
  return text;
}

}  // namespace

std::optional<Bild> Lies() {
  HWND fenster = Offenes();
  if (fenster == nullptr) return std::nullopt;
  Bild bild;
  bild.titel = Fenstertext(fenster);
  EnumChildWindows(
      fenster,
      [](HWND kind, LPARAM daten) -> BOOL {
        auto& b = *reinterpret_cast<Bild*>(daten);
        wchar_t klasse[64] = {};
        GetClassNameW(kind, klasse, 64);
        const std::wstring_view art = klasse;
        if (!IsWindowVisible(kind)) return TRUE;
        if (art == L"Button") {
          b.knoepfe.push_back(GetDlgCtrlID(kind));
        } else if (art == PROGRESS_CLASSW) {
          const bool laeuft = (GetWindowLongW(kind, GWL_STYLE) & PBS_MARQUEE) != 0;
          b.prozent = laeuft ? -1 : static_cast<int>(SendMessageW(kind, PBM_GETPOS, 0, 0));
        } else if (const std::string text = OhneLinks(Fenstertext(kind)); !text.empty()) {
          b.text += text + "\n";
        }
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&bild));
  return bild;
}

bool Klicke(int kennung) {
  HWND fenster = Offenes();
  HWND schalter = fenster != nullptr ? GetDlgItem(fenster, kennung) : nullptr;
  if (schalter == nullptr) return false;
  // What a click of the mouse sends the dialog.
  return PostMessageW(fenster, WM_COMMAND, MAKEWPARAM(kennung, BN_CLICKED), reinterpret_cast<LPARAM>(schalter)) != 0;
}

bool SchliesseFenster() {
  HWND fenster = Offenes();
  return fenster != nullptr && PostMessageW(fenster, WM_SYSCOMMAND, SC_CLOSE, 0) != 0;
}

}  // namespace probe

}  // namespace velmar::fenster
