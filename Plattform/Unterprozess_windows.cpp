#include "Plattform/Unterprozess.h"

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cwchar>
#include <string_view>
#include <system_error>
#include <thread>
#include <utility>

#include "Plattform/Befehlszeile.h"
#include "Plattform/Fehler.h"
#include "Plattform/Pfadtext.h"
#include "Plattform/Text.h"
#include "Plattform/Zeilenleser.h"

namespace velmar::system {

namespace {

// What a reading thread still takes from its pipe once told to stop.
constexpr DWORD kRestHoechstens = 1024 * 1024;

std::wstring Breit(std::string_view utf8) {
  // wchar_t has 16 bits on Windows, so copying unit by unit keeps surrogate pairs intact.
  const std::u16string t = text::ZuUtf16(utf8);
  return std::wstring(t.begin(), t.end());
}

std::string Schmal(std::wstring_view breit) {
  return text::AusUtf16(std::u16string(breit.begin(), breit.end()));
}

std::string Systemmeldung(DWORD fehler) {
  wchar_t* puffer = nullptr;
  // With ALLOCATE_BUFFER the system allocates the text itself and writes its address through the
  // cast pointer, so it has to go back through LocalFree. IGNORE_INSERTS is needed because no
  // arguments are supplied for placeholders in a message. A number without a message, say 99999,
  // reads "Fehler 99999".
  const DWORD laenge = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, fehler,
      0, reinterpret_cast<wchar_t*>(&puffer), 0, nullptr);
  std::wstring text = laenge != 0 && puffer != nullptr ? std::wstring(puffer, laenge) : L"";
  if (puffer != nullptr) LocalFree(puffer);
  while (!text.empty() && (text.back() == L'\r' || text.back() == L'\n' || text.back() == L' ')) text.pop_back();
  return text.empty() ? "Fehler " + std::to_string(fehler) : Schmal(text);
}

[[noreturn]] void WirfWindowsfehler(DWORD fehler, const std::string& was) {
  const Fehlerart art = fehler == ERROR_ACCESS_DENIED ? Fehlerart::Zugriff : Fehlerart::EinAusgabe;
  throw Fehler(art, was + ": " + Systemmeldung(fehler));
}

class Griff {
 public:
  Griff() = default;
  // Some Windows calls report failure with null, others with INVALID_HANDLE_VALUE; both become
  // null here, so one test covers them.
  explicit Griff(HANDLE h) : h_(h == INVALID_HANDLE_VALUE ? nullptr : h) {}
  Griff(Griff&& anderer) noexcept : h_(std::exchange(anderer.h_, nullptr)) {}
  Griff& operator=(Griff&& anderer) noexcept {
    if (this != &anderer) {
      Schliesse();
      h_ = std::exchange(anderer.h_, nullptr);
    }
    return *this;
  }
  Griff(const Griff&) = delete;
  Griff& operator=(const Griff&) = delete;
  ~Griff() { Schliesse(); }
  HANDLE Get() const noexcept { return h_; }
  // For calls that write a new handle into the slot. Use it only on an empty object, since a
  // handle already held would be overwritten without being closed.
  HANDLE* Adresse() noexcept { return &h_; }
  explicit operator bool() const noexcept { return h_ != nullptr; }
  void Schliesse() noexcept {
    if (h_ != nullptr) CloseHandle(h_);
    h_ = nullptr;
  }

 private:
  HANDLE h_ = nullptr;
};

// An inheritable copy of a handle, for the child's list of inherited handles; the
// original stays non-inheritable, so no other child can receive it by chance.
Griff ErbbareKopie(HANDLE h) {
  // A launcher without a console may have no standard handle; the empty result then simply stays
  // off the inheritance list.
  if (h == nullptr || h == INVALID_HANDLE_VALUE) return {};
  HANDLE kopie = nullptr;
  if (!DuplicateHandle(GetCurrentProcess(), h, GetCurrentProcess(), &kopie, 0, TRUE, DUPLICATE_SAME_ACCESS))
    return {};
  return Griff(kopie);
}

// The environment block: the launcher's own, the additions set on top (names compare
// without case), sorted by name as the system expects.
std::wstring Umgebungsblock(const std::vector<std::pair<std::string, std::string>>& dazu) {
  std::vector<std::wstring> eintraege;
  if (wchar_t* block = GetEnvironmentStringsW(); block != nullptr) {
    // The block is a row of zero-terminated entries that ends with an empty one, so each step
    // skips the text and its terminator.
    for (const wchar_t* p = block; *p != L'\0'; p += std::wcslen(p) + 1) eintraege.emplace_back(p);
    FreeEnvironmentStringsW(block);
  }
  const auto name = [](const std::wstring& e) {
    // "=C:=C:\\..." entries begin with "=": their name runs to the second one.
    const auto stelle = e.find(L'=', 1);
    return Schmal(std::wstring_view(e).substr(0, stelle));
  };
  for (const auto& [n, wert] : dazu) {
    // Entries added by an earlier round are erased too, so of two additions with the same name the
    // last one wins. An inherited "Path=..." gives way to an added "PATH=...".
    std::erase_if(eintraege, [&](const std::wstring& e) { return text::GleichOhneFall(name(e), n); });
    eintraege.push_back(Breit(n + "=" + wert));
  }
  // Compares names, not whole entries: "1" sorts before "=", so whole entries would put "A1=x"
  // before "A=x", while by name "A" comes first.
  std::stable_sort(eintraege.begin(), eintraege.end(), [&](const std::wstring& a, const std::wstring& b) {
    return text::VergleicheOhneFall(name(a), name(b)) < 0;
  });
  std::wstring ergebnis;
  for (const std::wstring& e : eintraege) {
    ergebnis += e;
    ergebnis += L'\0';
  }
  // An empty block still needs two terminators: this one stands for the missing entry, the next
  // ends the block.
  if (eintraege.empty()) ergebnis += L'\0';
  ergebnis += L'\0';
  return ergebnis;
}

// The attribute list naming the only handles the child inherits and, where the
// system knows the attribute, the job the child is born in.
class Erbliste {
 public:
  Erbliste(std::vector<HANDLE> griffe, HANDLE job) : griffe_(std::move(griffe)), job_(job) {
    SIZE_T groesse = 0;
    InitializeProcThreadAttributeList(nullptr, 2, 0, &groesse);
    speicher_.resize(groesse);
    liste_ = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(speicher_.data());
    if (!InitializeProcThreadAttributeList(liste_, 2, 0, &groesse)) WirfWindowsfehler(GetLastError(), "Startangaben");
    bereit_ = true;
    if (!griffe_.empty() &&
        !UpdateProcThreadAttribute(liste_, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, griffe_.data(),
                                   griffe_.size() * sizeof(HANDLE), nullptr, nullptr))
      WirfWindowsfehler(GetLastError(), "Startangaben");
    imJob_ = job_ != nullptr &&
             UpdateProcThreadAttribute(liste_, 0, PROC_THREAD_ATTRIBUTE_JOB_LIST, &job_, sizeof job_, nullptr, nullptr);
  }
  // Whether the child is placed in the job as it is made (Windows 10 and Wine know how).
  bool ImJob() const noexcept { return imJob_; }
  ~Erbliste() {
    if (bereit_) DeleteProcThreadAttributeList(liste_);
  }
  Erbliste(const Erbliste&) = delete;
  Erbliste& operator=(const Erbliste&) = delete;
  LPPROC_THREAD_ATTRIBUTE_LIST Liste() const noexcept { return liste_; }

 private:
  std::vector<HANDLE> griffe_;
  HANDLE job_;
  std::vector<char> speicher_;
  LPPROC_THREAD_ATTRIBUTE_LIST liste_ = nullptr;
  bool bereit_ = false;
  bool imJob_ = false;
};

// A job whose processes end when its last handle closes: the launcher's, also when
// the launcher itself is ended from outside. Null when the system gives none.
Griff Endjob() {
  Griff job(CreateJobObjectW(nullptr, nullptr));
  JOBOBJECT_EXTENDED_LIMIT_INFORMATION grenzen{};
  grenzen.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
  if (job && !SetInformationJobObject(job.Get(), JobObjectExtendedLimitInformation, &grenzen, sizeof grenzen))
    job.Schliesse();
  return job;
}

// What is left of the tree outlives the job's handle: the system's own helpers that
// a child started (such as Wine's desktop process) land in the job too.
void LasseBleiben(HANDLE job) noexcept {
  JOBOBJECT_EXTENDED_LIMIT_INFORMATION keine{};
  SetInformationJobObject(job, JobObjectExtendedLimitInformation, &keine, sizeof keine);
}

}  // namespace

struct Unterprozess::Zustand {
  Griff prozess;
  Griff job;  // absent when the system refused to place the child in one; kills on close
  DWORD pid = 0;
  std::optional<std::int32_t> code;
  std::vector<Griff> stroeme;  // our ends of the output pipes
  std::vector<std::thread> leser;
  // A real handle to each reader thread, published by the thread itself so that StoppeLeser can
  // cancel its blocked read. Sized up front because atomics cannot be moved as a vector grows.
  std::vector<std::atomic<HANDLE>> leserfaeden = std::vector<std::atomic<HANDLE>>(2);
  std::vector<std::atomic<bool>> leserFertig = std::vector<std::atomic<bool>>(2);
  std::atomic<bool> aufhoeren{false};
  Zeilenempfang zeilen;

  ~Zustand() {
    StoppeLeser();
    // Ended by itself or stopped by Beende: the kill on close was for a launcher that ends first.
    if (job) LasseBleiben(job.Get());
  }

  void Pruefe() {
    if (code || !prozess) return;
    // The wait with timeout 0 decides whether the child has ended. The exit code alone cannot: a
    // running process reports 259 (STILL_ACTIVE), which a finished one may also return.
    if (WaitForSingleObject(prozess.Get(), 0) != WAIT_OBJECT_0) return;
    DWORD wert = 0;
    // The cast keeps the bits: 0xC0000005 becomes -1073741819.
    if (GetExitCodeProcess(prozess.Get(), &wert)) code = static_cast<std::int32_t>(wert);
  }

  void Lies(std::size_t nummer) {
    // GetCurrentThread gives a pseudo handle that means "the calling thread" wherever it is used;
    // only a duplicate names this thread to another one.
    HANDLE selbst = nullptr;
    DuplicateHandle(GetCurrentProcess(), GetCurrentThread(), GetCurrentProcess(), &selbst, 0, FALSE,
                    DUPLICATE_SAME_ACCESS);
    leserfaeden[nummer] = selbst;
    const HANDLE strom = stroeme[nummer].Get();
    Zeilenleser zeilenleser(zeilen, Zeilengrenze);
    char puffer[16 * 1024];
    for (;;) {
      DWORD gelesen = 0;
      if (!aufhoeren && ReadFile(strom, puffer, sizeof puffer, &gelesen, nullptr)) {
        if (gelesen == 0) break;
        zeilenleser.Nimm(std::string_view(puffer, gelesen));
        continue;
      }
      if (!aufhoeren && GetLastError() != ERROR_OPERATION_ABORTED) break;  // the end of the pipe
      // Told to stop: take what the pipe holds, without waiting for a writer outside the tree.
      DWORD rest = 0;
      DWORD verfuegbar = 0;
      // Peeking first and asking for no more than is available keeps ReadFile from blocking, as no
      // other thread reads this pipe. The limit is checked before each read, so the total can pass
      // it by less than one buffer.
      while (rest < kRestHoechstens && PeekNamedPipe(strom, nullptr, 0, nullptr, &verfuegbar, nullptr) &&
             verfuegbar > 0 &&
             ReadFile(strom, puffer, std::min<DWORD>(verfuegbar, sizeof puffer), &gelesen, nullptr) && gelesen > 0) {
        zeilenleser.Nimm(std::string_view(puffer, gelesen));
        rest += gelesen;
      }
      break;
    }
    zeilenleser.Ende();
    // Set only after the last line has been delivered. StoppeLeser waits for this, so a receiver
    // must not call Beende from its own reader thread: it would wait for itself.
    leserFertig[nummer] = true;
  }

  void StoppeLeser() noexcept {
    // Makes a second call harmless: Beende stops the readers, and the destructor of the state
    // comes through here again.
    if (leser.empty()) return;
    // A reader ends by itself at the end of its pipe; one whose pipe a process outside
    // the tree keeps open is woken from its read.
    const auto bis = GetTickCount64() + 200;
    while (GetTickCount64() < bis && !(leserFertig[0] && (leser.size() < 2 || leserFertig[1]))) Sleep(5);
    aufhoeren = true;
    for (std::size_t i = 0; i < leser.size(); ++i) {
      // One cancel is not enough: a reader may have tested `aufhoeren` but not yet entered
      // ReadFile, and then there is nothing to cancel. So it is repeated every 5 ms until the
      // reader reports its end.
      while (!leserFertig[i]) {
        if (HANDLE faden = leserfaeden[i].load(); faden != nullptr) CancelSynchronousIo(faden);
        Sleep(5);
      }
      leser[i].join();
      if (HANDLE faden = leserfaeden[i].exchange(nullptr); faden != nullptr) CloseHandle(faden);
    }
    leser.clear();
    // Only after the joins, because the readers use the raw handles of these pipes.
    stroeme.clear();
  }
};

Unterprozess::Unterprozess(std::unique_ptr<Zustand> zustand) noexcept : z_(std::move(zustand)) {}
Unterprozess::Unterprozess(Unterprozess&&) noexcept = default;
Unterprozess& Unterprozess::operator=(Unterprozess&& anderer) noexcept {
  if (this != &anderer) {
    // The child owned so far is ended first; replacing the state alone would leave it running
    // without an owner.
    if (z_) Beende(false, std::chrono::seconds(5));
    z_ = std::move(anderer.z_);
  }
  return *this;
}

Unterprozess::~Unterprozess() {
  if (z_) Beende(false, std::chrono::seconds(5));
}

Unterprozess Unterprozess::Starte(const Startauftrag& auftrag, Zeilenempfang zeilen) {
  if (auftrag.Programm.empty()) WirfArgument("auftrag.Programm");
  auto z = std::make_unique<Zustand>();
  z->zeilen = std::move(zeilen);

  // The child's ends are inherited only through the list below; our ends never.
  Griff ausLesen, ausSchreiben, fehlerLesen, fehlerSchreiben;
  if (auftrag.AusgabeLesen) {
    if (!CreatePipe(ausLesen.Adresse(), ausSchreiben.Adresse(), nullptr, 0) ||
        !CreatePipe(fehlerLesen.Adresse(), fehlerSchreiben.Adresse(), nullptr, 0))
      WirfWindowsfehler(GetLastError(), "Rohr für die Ausgabe");
  }
  Griff ein = ErbbareKopie(GetStdHandle(STD_INPUT_HANDLE));
  Griff aus = ErbbareKopie(auftrag.AusgabeLesen ? ausSchreiben.Get() : GetStdHandle(STD_OUTPUT_HANDLE));
  Griff fehler = ErbbareKopie(auftrag.AusgabeLesen ? fehlerSchreiben.Get() : GetStdHandle(STD_ERROR_HANDLE));
  if (auftrag.AusgabeLesen && (!aus || !fehler)) WirfWindowsfehler(GetLastError(), "Rohr für die Ausgabe");
  std::vector<HANDLE> erben;
  for (const Griff* g : {&ein, &aus, &fehler})
    if (*g && std::find(erben.begin(), erben.end(), g->Get()) == erben.end()) erben.push_back(g->Get());
  // Made before the child, which is born in it: a launcher ended between the child's
  // creation and its placement would leave it outside, suspended for ever.
  Griff job = Endjob();
  Erbliste liste(erben, job.Get());

  STARTUPINFOEXW info{};
  info.StartupInfo.cb = sizeof info;
  info.lpAttributeList = liste.Liste();
  if (!erben.empty()) {
    info.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
    info.StartupInfo.hStdInput = ein.Get();
    info.StartupInfo.hStdOutput = aus.Get();
    info.StartupInfo.hStdError = fehler.Get();
  }

  const std::wstring programm = auftrag.Programm.wstring();
  std::wstring zeile = Breit(Befehlszeile(Schmal(programm), auftrag.Argumente));
  std::wstring umgebung = Umgebungsblock(auftrag.Umgebung);
  const std::wstring ordner = auftrag.Arbeitsordner.wstring();
  DWORD flags = CREATE_UNICODE_ENVIRONMENT | EXTENDED_STARTUPINFO_PRESENT | CREATE_SUSPENDED;
  if (auftrag.AusgabeLesen) flags |= CREATE_NO_WINDOW;

  PROCESS_INFORMATION pi{};
  if (!CreateProcessW(programm.c_str(), zeile.data(), nullptr, nullptr, erben.empty() ? FALSE : TRUE, flags,
                      umgebung.data(), ordner.empty() ? nullptr : ordner.c_str(), &info.StartupInfo, &pi))
    WirfWindowsfehler(GetLastError(), "Start von " + dateien::Utf8(auftrag.Programm));
  Griff faden(pi.hThread);
  z->prozess = Griff(pi.hProcess);
  z->pid = pi.dwProcessId;
  // In a job of its own, so that ending the tree reaches every process it starts, and
  // so that the tree ends with the launcher when the launcher is ended from outside
  // (killed: the job's last handle closes). A system that cannot make the child in it
  // gets it placed there while it is still suspended.
  if (job && !liste.ImJob() && !AssignProcessToJobObject(job.Get(), z->prozess.Get())) job.Schliesse();
  z->job = std::move(job);
  ResumeThread(faden.Get());
  Unterprozess prozess(std::move(z));

  if (auftrag.AusgabeLesen) {
    // Our copies of the child's ends go, so that the pipes end with the child's last writer.
    ausSchreiben.Schliesse();
    fehlerSchreiben.Schliesse();
    Zustand* zustand = prozess.z_.get();
    zustand->stroeme.push_back(std::move(ausLesen));
    zustand->stroeme.push_back(std::move(fehlerLesen));
    try {
      for (std::size_t i = 0; i < zustand->stroeme.size(); ++i)
        zustand->leser.emplace_back([zustand, i] { zustand->Lies(i); });
    } catch (const std::system_error&) {
      throw Fehler(Fehlerart::EinAusgabe, "Lesen der Ausgabe: kein Faden frei");
    }
  }
  return prozess;
}

long Unterprozess::Nummer() const noexcept { return z_ ? static_cast<long>(z_->pid) : -1; }

bool Unterprozess::Laeuft() {
  // The handle is also gone when a killed child outlived the wait in Beende; it then counts as
  // ended, and its exit code stays absent.
  if (!z_ || !z_->prozess) return false;
  z_->Pruefe();
  return !z_->code;
}

std::optional<std::int32_t> Unterprozess::Exitcode() {
  if (!z_) return std::nullopt;
  z_->Pruefe();
  return z_->code;
}

bool Unterprozess::DurchUnterbrechung() { return false; }

bool Unterprozess::WarteAufEnde(std::chrono::milliseconds frist, std::stop_token abbruch) {
  const bool liefVorher = Laeuft();
  Griff wecker(CreateEventW(nullptr, TRUE, FALSE, nullptr));
  if (!wecker) WirfWindowsfehler(GetLastError(), "Warten");
  const std::stop_callback weck(abbruch, [&wecker] { SetEvent(wecker.Get()); });
  HANDLE griffe[2] = {wecker.Get(), liefVorher ? z_->prozess.Get() : nullptr};
  const DWORD ms = static_cast<DWORD>(std::clamp<long long>(frist.count(), 0, 0x7ffffffe));
  const DWORD r = WaitForMultipleObjects(liefVorher ? 2 : 1, griffe, FALSE, ms);
  return r == WAIT_OBJECT_0 + 1 && !Laeuft();
}

void SammleWaisen() noexcept {}

void Unterprozess::Beende(bool nurHauptprozess, std::chrono::milliseconds frist) {
  if (!z_) return;
  Zustand& z = *z_;
  z.Pruefe();
  // The other processes of the tree stay: the job must not take them along when it closes.
  if (nurHauptprozess && z.job) LasseBleiben(z.job.Get());
  if (!z.code && z.prozess) {
    constexpr UINT kGetoetet = static_cast<UINT>(-1);
    if (nurHauptprozess || !z.job)
      TerminateProcess(z.prozess.Get(), kGetoetet);
    else
      TerminateJobObject(z.job.Get(), kGetoetet);
    WaitForSingleObject(z.prozess.Get(), static_cast<DWORD>(std::clamp<long long>(frist.count(), 0, 0x7fffffff)));
    z.Pruefe();
    // A process not ended by now is gone from the launcher's view all the same.
    if (!z.code) z.prozess.Schliesse();
  }
  z.StoppeLeser();
}

}  // namespace velmar::system
