/*
 * Shows the installer window by calling the task dialog API directly, on a thread that `Zeige`
 * starts and that stays inside the dialog call until the window closes. The dialog reports back
 * through `Rueckruf`, which publishes the window handle, records clicks and signals cancellation.
 * `Report` sends progress to that handle from the calling thread, while `Fertig` and `Fehler`
 * build a new page, navigate to it and join the thread. The state lives in `Innen`, whose native
 * blocks must outlast the dialog that reads them. `Zeige` comes first; without a window, reports
 * do nothing and the closing pages fall back to their return values.
 */
#include "Starter/Aufgabenfenster.h"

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
#include <optional>
#include <set>
#include <stdexcept>
#include <string_view>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "Plattform/Text.h"
#include "Starter/Anzeigetexte.h"

// The task dialog reads its configuration byte by byte in the packed layout of
// the Common Controls: 160 bytes on 64-bit systems, buttons of 12 bytes. The
// structures come from the mingw-w64 headers; these checks keep them honest.
static_assert(sizeof(void*) == 8, "the launcher is a 64-bit program");
// Packing is what makes 12 bytes: a 4-byte identifier followed directly by an 8-byte pointer.
// Natural alignment would move the pointer to offset 8 and give 16.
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
// The last field closes the sum: offset 156 plus 4 bytes gives the 160 checked above.
static_assert(offsetof(TASKDIALOGCONFIG, cxWidth) == 156);

namespace velmar::starter {

namespace {

// Values of the task dialog API, as it defines them.
constexpr DWORD MitLinks = 0x0001;           // TDF_ENABLE_HYPERLINKS
// Lets Escape and the close box work even on pages without a Cancel button; they then report
// `Abbrechen`.
constexpr DWORD Abbrechbar = 0x0008;         // TDF_ALLOW_DIALOG_CANCELLATION
constexpr DWORD DetailsUnten = 0x0040;       // TDF_EXPAND_FOOTER_AREA
constexpr DWORD Laufbalken = 0x0400;         // TDF_SHOW_MARQUEE_PROGRESS_BAR
constexpr DWORD KnopfAbbrechen = 0x0008;     // TDCBF_CANCEL_BUTTON
constexpr DWORD KnopfSchliessen = 0x0020;    // TDCBF_CLOSE_BUTTON
// The icons are small negative resource numbers cut to 16 bits: -3 becomes 65536 - 3 = 0xFFFD, and
// -2 becomes 0xFFFE.
constexpr WORD SymbolInformation = 0xFFFD;   // TD_INFORMATION_ICON
constexpr WORD SymbolFehler = 0xFFFE;        // TD_ERROR_ICON
constexpr int Abbrechen = 2;                 // IDCANCEL
constexpr UINT Erstellt = 0;                 // TDN_CREATED
constexpr UINT Gewechselt = 1;               // TDN_NAVIGATED
constexpr UINT Geklickt = 2;                 // TDN_BUTTON_CLICKED
constexpr UINT LinkGeklickt = 3;             // TDN_HYPERLINK_CLICKED
constexpr UINT Zerstoert = 5;                // TDN_DESTROYED
// The messages count from WM_USER, which is 1024: 1024 + 101 = 1125.
constexpr UINT SeiteWechseln = 1125;         // TDM_NAVIGATE_PAGE
// Switches the bar between running and normal mode, whereas `LaufbalkenAn` below starts or stops
// the animation.
constexpr UINT LaufbalkenModus = 1127;       // TDM_SET_MARQUEE_PROGRESS_BAR
constexpr UINT BalkenStand = 1130;           // TDM_SET_PROGRESS_BAR_POS
constexpr UINT LaufbalkenAn = 1131;          // TDM_SET_PROGRESS_BAR_MARQUEE
constexpr UINT ElementText = 1132;           // TDM_SET_ELEMENT_TEXT
constexpr WPARAM Inhalt = 0;                 // TDE_CONTENT
constexpr UINT Schliessen = 16;              // WM_CLOSE

using Aufgabendialog = HRESULT(WINAPI*)(const TASKDIALOGCONFIG*, int*, int*, BOOL*);

std::wstring Breit(std::string_view utf8) {
  const std::u16string einheiten = text::ZuUtf16(utf8);
  // Copies unit by unit, which keeps surrogate pairs intact because `wchar_t` has 16 bits on
  // Windows.
  return std::wstring(einheiten.begin(), einheiten.end());
}

std::string Schmal(std::wstring_view utf16) { return text::AusUtf16(std::u16string(utf16.begin(), utf16.end())); }

void Fehlerstrom(const std::string& text) {
  std::fputs(text.c_str(), stderr);
  std::fputc('\n', stderr);
  std::fflush(stderr);
}

// TaskDialogIndirect of the Common Controls the process's activation context
// names (version 6 through the application manifest); none on systems without it.
Aufgabendialog Dialogfunktion() {
  // The library stays loaded, since the returned pointer leads into it.
  HMODULE bibliothek = LoadLibraryW(L"comctl32.dll");
  if (bibliothek == nullptr) return nullptr;
  return reinterpret_cast<Aufgabendialog>(reinterpret_cast<void*>(GetProcAddress(bibliothek, "TaskDialogIndirect")));
}

// Names the calling thread, where the system can (Windows 10 and later).
void BenenneThread(const wchar_t* name) {
  using Benenner = HRESULT(WINAPI*)(HANDLE, PCWSTR);
  HMODULE kern = GetModuleHandleW(L"kernel32.dll");
  if (kern == nullptr) return;
  auto benenne = reinterpret_cast<Benenner>(reinterpret_cast<void*>(GetProcAddress(kern, "SetThreadDescription")));
  if (benenne != nullptr) benenne(GetCurrentThread(), name);
}

std::filesystem::path Windowsordner() {
  wchar_t puffer[MAX_PATH + 1] = {};
  const UINT laenge = GetWindowsDirectoryW(puffer, MAX_PATH);
  // Zero means failure, and a value above the buffer size is the length that would have been
  // needed; in both cases the buffer holds no usable path.
  if (laenge == 0 || laenge > MAX_PATH) return L"C:\\Windows";
  return std::filesystem::path(std::wstring(puffer, laenge));
}

// Runs explorer.exe (by its full path, never found through the search path) with
// the argument text as it stands; a failure to start it is ignored.
void Explorer(const std::wstring& argumente) {
  const std::wstring programm = (Windowsordner() / L"explorer.exe").native();
  // CreateProcessW may write into the command line, hence a string of its own that is not const.
  // The quotes keep a program path with spaces together as the first argument.
  std::wstring zeile = L"\"" + programm + L"\" " + argumente;
  STARTUPINFOW start{};
  start.cb = sizeof start;
  PROCESS_INFORMATION prozess{};
  if (CreateProcessW(programm.c_str(), zeile.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &start, &prozess)) {
    // Closing the handles does not end the process; nobody here waits for it.
    CloseHandle(prozess.hThread);
    CloseHandle(prozess.hProcess);
  }
}

// The objects whose callbacks may arrive: data that leads to none is ignored.
std::mutex lebendeMutex;
// Holds the address of each `Innen` from its constructor to its destructor; access only under
// `lebendeMutex`.
std::set<const void*> lebende;

}  // namespace

// The window's state, shared by the caller, the reporting threads and the dialog thread. Handle,
// button and flags are atomics; the ready signal and the report bookkeeping have mutexes of their
// own.
struct Aufgabenfenster::Innen {
  explicit Innen(std::filesystem::path desktop) : texte(std::move(desktop)) {
    std::lock_guard sperre(lebendeMutex);
    lebende.insert(this);
  }
  ~Innen() {
    {
      std::lock_guard sperre(lebendeMutex);
      // Removed before the blocks are freed, so that a late callback no longer finds the object.
      lebende.erase(this);
    }
    for (HLOCAL block : bloecke) LocalFree(block);
  }
  Innen(const Innen&) = delete;
  Innen& operator=(const Innen&) = delete;

  // A zeroed native block, freed at disposal.
  void* Belege(std::size_t groesse) {
    // Room is made before the allocation: otherwise a `push_back` that throws would lose the new
    // block.
    bloecke.reserve(bloecke.size() + 1);
    HLOCAL block = LocalAlloc(LPTR, groesse);
    if (block == nullptr) throw std::bad_alloc();
    bloecke.push_back(block);
    return block;
  }

  // The text as UTF-16 with its terminating zero, in a native block.
  const wchar_t* Kopie(std::string_view text) {
    const std::wstring breit = Breit(text);
    // One extra unit for the terminator: "abc" takes (3 + 1) * 2 = 8 bytes.
    auto* block = static_cast<wchar_t*>(Belege((breit.size() + 1) * sizeof(wchar_t)));
    std::memcpy(block, breit.c_str(), (breit.size() + 1) * sizeof(wchar_t));
    return block;
  }

  struct Knopf {
    std::string text;
    int kennung;
  };

  // Builds a page entirely from blocks of `bloecke`, texts and buttons included. Nothing is freed
  // when the page changes, so pointers the dialog holds to an earlier page stay valid until
  // `Innen` goes.
  TASKDIALOGCONFIG* Seite(const std::string& titel, const std::string& anweisung, const std::string& inhalt,
                          const std::optional<std::string>& einzelheiten, WORD symbol, DWORD flaggen,
                          DWORD knoepfe, const std::vector<Knopf>& eigene) {
    // At least one entry is allocated even without buttons of its own; the page then gets a null
    // pointer and a count of 0.
    auto* feld = static_cast<TASKDIALOG_BUTTON*>(Belege(sizeof(TASKDIALOG_BUTTON) * std::max<std::size_t>(1, eigene.size())));
    for (std::size_t i = 0; i < eigene.size(); ++i) {
      feld[i].nButtonID = eigene[i].kennung;
      feld[i].pszButtonText = Kopie(eigene[i].text);
    }
    // The block is zeroed, so each field not set below is null or 0, such as the parent window and
    // the radio buttons.
    auto* seite = static_cast<TASKDIALOGCONFIG*>(Belege(sizeof(TASKDIALOGCONFIG)));
    seite->cbSize = sizeof(TASKDIALOGCONFIG);
    seite->dwFlags = flaggen | MitLinks;
    seite->dwCommonButtons = knoepfe;
    seite->pszWindowTitle = Kopie(titel);
    seite->pszMainIcon = MAKEINTRESOURCEW(symbol);
    seite->pszMainInstruction = Kopie(anweisung);
    seite->pszContent = Kopie(inhalt);
    seite->cButtons = static_cast<UINT>(eigene.size());
    seite->pButtons = eigene.empty() ? nullptr : feld;
    // The first button of its own becomes the default, so Enter on the finished page chooses it; 0
    // leaves the choice to the dialog.
    seite->nDefaultButton = eigene.empty() ? 0 : eigene.front().kennung;
    if (einzelheiten) {
      seite->pszExpandedInformation = Kopie(*einzelheiten);
      seite->pszExpandedControlText = Kopie("Einzelheiten verbergen");
      seite->pszCollapsedControlText = Kopie("Einzelheiten zeigen");
    }
    seite->pfCallback = &Innen::Rueckruf;
    // Comes back as `daten` in each callback, where it is looked up in `lebende` before use.
    seite->lpCallbackData = reinterpret_cast<LONG_PTR>(this);
    return seite;
  }

  // Called by the dialog on its own thread. It returns S_OK throughout, which for a button click
  // means that the dialog may close.
  static HRESULT CALLBACK Rueckruf(HWND fenster, UINT meldung, WPARAM wparam, LPARAM lparam, LONG_PTR daten) {
    Innen* selbst = nullptr;
    {
      std::lock_guard sperre(lebendeMutex);
      if (lebende.contains(reinterpret_cast<const void*>(daten))) selbst = reinterpret_cast<Innen*>(daten);
    }
    if (selbst == nullptr) return S_OK;
    switch (meldung) {
      case Erstellt:
        selbst->fenster.store(fenster);
        // Starts the animation with 30 milliseconds between its steps; the page flag alone only
        // gives the bar its running mode.
        SendMessageW(fenster, LaufbalkenAn, 1, 30);
        // Only after the handle is stored, so that `Report` finds a window once `Zeige` has
        // returned because of this signal.
        selbst->Bereit();
        break;
      case Gewechselt:
        selbst->fenster.store(fenster);
        break;
      case Geklickt: {
        const int knopf = static_cast<int>(wparam);
        selbst->knopf.store(knopf);
        // Cancelling counts only on the progress page: once `wechsel` is set, Escape or the close
        // box merely closes the page.
        if (knopf == Abbrechen && selbst->abbruch != nullptr && !selbst->abbruch->stop_requested() &&
            !selbst->wechsel.load()) {
          // Set before the stop request, so that a caller reacting to the stop already sees the
          // cancellation in `Fertig`.
          selbst->abgebrochen.store(true);
          selbst->abbruch->request_stop();
        }
        break;
      }
      case LinkGeklickt:
        // For this message `lparam` points to the link's href text in UTF-16.
        if (lparam != 0) Oeffne(Schmal(reinterpret_cast<const wchar_t*>(lparam)));
        break;
      case Zerstoert:
        // From here on reports find no window and return at once.
        selbst->fenster.store(nullptr);
        break;
      default:
        break;
    }
    return S_OK;
  }

  // Shows the target of a hyperlink: a log in the program that opens logs, another
  // file selected in its folder, a folder (or the nearest existing one above a path
  // that does not exist yet) in a file manager window.
  static void Oeffne(const std::filesystem::path& pfad) {
    if (pfad.empty()) return;
    std::error_code fehler;
    // The overload with an error code does not throw; a path that cannot be examined counts as no
    // file and goes on to the folder search.
    if (std::filesystem::is_regular_file(pfad, fehler)) {
      const std::string name = Schmal(pfad.filename().native());
      // The length test keeps `substr` in range: "setup.log" has 9 bytes, so it starts at 5 and
      // yields ".log".
      if (name.size() >= 4 && text::GleichOhneAsciiFall(std::string_view(name).substr(name.size() - 4), ".log")) {
        ShellExecuteW(nullptr, L"open", pfad.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
        return;
      }
      Explorer(L"/select,\"" + pfad.native() + L"\"");
      return;
    }
    std::filesystem::path ordner = pfad;
    // Stops at the first existing folder, at the root, which is its own parent, or at a relative
    // path without a parent.
    while (!std::filesystem::is_directory(ordner, fehler) && ordner.has_parent_path() &&
           ordner.parent_path() != ordner)
      ordner = ordner.parent_path();
    Explorer(L"\"" + ordner.native() + L"\"");
  }

  void Bereit() {
    {
      std::lock_guard sperre(mutex);
      // Changed under the mutex, so that a waiter cannot miss the signal between testing its
      // condition and going to sleep.
      bereit = true;
    }
    signal.notify_all();
  }

  // The body of the dialog thread. However the dialog ends, it clears the handle, sets `beendet`
  // and signals, so neither `Zeige` nor the destructor has to sit out its full time limit.
  void Dialogthread(TASKDIALOGCONFIG* seite, Aufgabendialog dialog) {
    BenenneThread(L"Starterfenster");
    // Opening a file through the shell may need COM on this thread; it is undone below only if
    // this call succeeded.
    const HRESULT apartment = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
    int geschlossen = 0;
    // Returns only when the dialog is closed or could not be shown; `geschlossen` then names the
    // button.
    const HRESULT ergebnis = dialog(seite, &geschlossen, nullptr, nullptr);
    if (FAILED(ergebnis)) {
      char code[16];
      // Eight hexadecimal digits and the terminator need 9 of the 16 characters; E_INVALIDARG
      // appears as 80070057.
      std::snprintf(code, sizeof code, "%08lX", static_cast<unsigned long>(ergebnis));
      Fehlerstrom(std::string("Aufgabendialog: Fehler 0x") + code + ".");
    } else {
      int keiner = 0;
      // A click already recorded by `Rueckruf` stays; the result only fills in for a `knopf` that
      // is still 0.
      knopf.compare_exchange_strong(keiner, geschlossen);
    }
    if (SUCCEEDED(apartment)) CoUninitialize();
    // Needed for a dialog that never appeared as well, since that one sends no `Zerstoert`.
    fenster.store(nullptr);
    {
      std::lock_guard sperre(mutex);
      beendet = true;
    }
    // Also releases a `Zeige` that still waits although no dialog came up; `beendet` is set
    // beforehand for the destructor, which waits on the same signal.
    Bereit();
  }

  // True when the dialog changed to the page and has since been closed.
  bool Wechsle(TASKDIALOGCONFIG* seite) {
    HWND offen = fenster.load();
    // After a successful change the thread has been joined, so a second closing page is refused
    // here.
    if (offen == nullptr || !thread.joinable()) {
      Fehlerstrom("Aufgabendialog: schon geschlossen.");
      return false;
    }
    // Both are set before the new page can be clicked: old clicks are forgotten, and `Rueckruf` no
    // longer takes Cancel for an abort of the installation.
    knopf.store(0);
    wechsel.store(true);
    SendMessageW(offen, SeiteWechseln, 0, reinterpret_cast<LPARAM>(seite));
    // Waits for the user without a time limit; the thread ends when the page is closed.
    thread.join();
    return true;
  }

  // Sends what the step changes, or leaves it to the report that is sending now,
  // which sends the newest step after its own.
  void Melde(const Installationsschritt& schritt) {
    {
      std::lock_guard sperre(meldeMutex);
      // Replaces a step not yet sent. If steps 2 and 3 arrive while 1 is being sent, 2 is dropped
      // and 3 follows 1.
      neuester = schritt;
    }
    for (;;) {
      std::unique_lock sendet(sendeMutex, std::try_to_lock);
      if (!sendet.owns_lock()) return;
      std::optional<Installationsschritt> naechster;
      {
        std::lock_guard sperre(meldeMutex);
        // Takes the step and leaves `neuester` empty in one move under the lock.
        naechster.swap(neuester);
      }
      // Another report has already taken the step along.
      if (!naechster) return;
      Sende(*naechster);
      // Released before the test below: in the reverse order, a report arriving in between would
      // find the sender busy, leave its step and return, and nobody would send it.
      sendet.unlock();
      // A report that came while this one sent found the sender busy: its step is
      // waiting, and this report sends it.
      std::lock_guard sperre(meldeMutex);
      if (!neuester) return;
    }
  }

  // Runs only under `sendeMutex`, which guards the three fields on what was sent last. The step is
  // a copy because `Fertig` may be changed.
  void Sende(Installationsschritt schritt) {
    HWND offen = fenster.load();
    if (offen == nullptr) return;
    if (schritt.Gesamt < 1) schritt.Fertig = 0;
    const int prozent = Anzeigetexte::Prozent(schritt);
    // Happens once, at the first step with a size, and before the first position; later steps
    // without a size do not bring the running bar back.
    if (schritt.Gesamt > 0 && !balkenNormal) {
      balkenNormal = true;
      SendMessageW(offen, LaufbalkenModus, 0, 0);
    }
    // The initial -1 lets even 0 percent through the first time.
    if (balkenNormal && prozent != letzterProzent) {
      letzterProzent = prozent;
      SendMessageW(offen, BalkenStand, static_cast<WPARAM>(prozent), 0);
    }
    // The text is rebuilt only when the step's words or the whole percentage change. Going from 50
    // to 51 of 200 gives 25 both times, so nothing is sent.
    const std::string schluessel = schritt.Text + std::to_string(prozent);
    if (schluessel != letzterSchluessel) {
      letzterSchluessel = schluessel;
      const std::wstring inhalt = Breit(texte.Laufend(schritt, ziel, true));
      // SendMessageW returns only after the dialog thread has handled the message, so the local
      // string lives long enough.
      SendMessageW(offen, ElementText, Inhalt, reinterpret_cast<LPARAM>(inhalt.c_str()));
    }
  }

  Anzeigetexte texte;
  // Owns the memory of the pages; grows with each page and is freed only in the destructor.
  std::vector<HLOCAL> bloecke;
  std::filesystem::path ziel;
  // Not owned: the caller's stop source must live as long as the progress page can report a click.
  std::stop_source* abbruch = nullptr;
  std::thread thread;
  // Null before the dialog is created and after it is gone; this is how the other methods tell
  // whether there is a window.
  std::atomic<HWND> fenster{nullptr};
  // The last button clicked, 0 for none since the last page change.
  std::atomic<int> knopf{0};
  std::atomic<bool> abgebrochen{false};
  std::atomic<bool> wechsel{false};

  // The ready signal: the dialog is up, or its thread has ended.
  std::mutex mutex;
  std::condition_variable signal;
  bool bereit = false;
  // Set only at the end of the thread, whereas `bereit` is already set when the window appears;
  // the destructor needs the former, `Zeige` the latter.
  bool beendet = false;

  // The bookkeeping of the reports: only the report holding `sendeMutex` touches
  // what was sent last; the newest step waits in `neuester`.
  std::mutex meldeMutex;
  std::optional<Installationsschritt> neuester;
  std::mutex sendeMutex;
  std::string letzterSchluessel;
  int letzterProzent = -1;
  bool balkenNormal = false;
};

Aufgabenfenster::Aufgabenfenster(std::filesystem::path desktop)
    : innen_(std::make_unique<Innen>(std::move(desktop))) {}

Aufgabenfenster::~Aufgabenfenster() {
  Innen& i = *innen_;
  if (i.thread.joinable()) {
    // Posted rather than sent, so that a dialog thread that does not respond cannot hold up the
    // destructor beyond `Schliesszeit`.
    if (HWND offen = i.fenster.load()) PostMessageW(offen, Schliessen, 0, 0);
    std::unique_lock sperre(i.mutex);
    const bool zu = i.signal.wait_for(sperre, Schliesszeit, [&] { return i.beendet; });
    sperre.unlock();
    if (!zu) {
      // The dialog thread still uses the pages: they stay, with the thread.
      i.thread.detach();
      // Without this `~Innen` would free the pages; the object also stays in `lebende`, so
      // callbacks still find it.
      static_cast<void>(innen_.release());
      return;
    }
    // Only a short wait, because `beendet` is set just before the thread ends.
    i.thread.join();
  }
}

void Aufgabenfenster::Zeige(const std::string& anzeigename, const std::filesystem::path& ziel,
                            std::stop_source& abbruch) {
  Innen& i = *innen_;
  if (i.thread.joinable()) throw std::logic_error("Zeige: das Fenster ist schon gezeigt");
  // Stop source and target are stored before the thread starts, so the callbacks can read them
  // without a lock.
  i.abbruch = &abbruch;
  i.ziel = ziel;
  const Aufgabendialog dialog = Dialogfunktion();
  // Without the task dialog no thread starts and no handle is ever set: reports return at once and
  // `Fertig` gives true.
  if (dialog == nullptr) return;
  TASKDIALOGCONFIG* seite = i.Seite(anzeigename, anzeigename + " wird installiert",
                                    i.texte.Laufend({"Startet …", 0, 0}, ziel, true), std::nullopt,
                                    SymbolInformation, Laufbalken | Abbrechbar, KnopfAbbrechen, {});
  i.thread = std::thread([&i, seite, dialog] { i.Dialogthread(seite, dialog); });
  std::unique_lock sperre(i.mutex);
  // The result is not examined: after a timeout the installation goes on, and a dialog that
  // appears later still receives the steps reported from then on.
  i.signal.wait_for(sperre, Bereitzeit, [&] { return i.bereit; });
}

void Aufgabenfenster::Report(const Installationsschritt& schritt) {
  // Spares the bookkeeping while there is no window; `Sende` looks again, since the window may
  // close in the meantime.
  if (innen_->fenster.load() == nullptr) return;
  innen_->Melde(schritt);
}

bool Aufgabenfenster::Fertig(const Installationsangaben& angaben) {
  Innen& i = *innen_;
  TASKDIALOGCONFIG* seite =
      i.Seite(angaben.Anzeigename, i.texte.FertigTitel(angaben), i.texte.Fertig(angaben, true),
              i.texte.Details(angaben, true), SymbolInformation, DetailsUnten | Abbrechbar, KnopfSchliessen,
              {{angaben.Anzeigename + " starten", StartenKnopf}});
  // Closing with the Close button, Escape or the close box leaves another identifier in `knopf`
  // and gives false.
  if (i.Wechsle(seite)) return i.knopf.load() == StartenKnopf;
  return !i.abgebrochen.load();
}

bool Aufgabenfenster::Fehler(const std::string& anzeigename, const std::string& text,
                             const std::filesystem::path& protokoll) {
  Innen& i = *innen_;
  TASKDIALOGCONFIG* seite = i.Seite(anzeigename, anzeigename + " liess sich nicht installieren",
                                    text + "\n\nEinzelheiten im Protokoll: " + Anzeigetexte::Pfad(protokoll, true),
                                    std::nullopt, SymbolFehler, Abbrechbar, KnopfSchliessen, {});
  // True says only that the page was shown and closed, whichever button was used.
  return i.Wechsle(seite);
}

}  // namespace velmar::starter
