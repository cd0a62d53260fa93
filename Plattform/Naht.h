// The one counted point that every call of the platform layer which changes the file
// system (or the registry) passes before it goes to the system: creating, writing,
// flushing, renaming, removing, making folders, copying, linking, setting attributes.
// A build with the fault seam (CMake option VELMAR_FEHLERNAHT, the test builds) can
// make one of these calls fail with a chosen error, or end the process right there,
// so that tests reach every moment of a long operation (Plattform/Fehlernaht.h). In
// any other build the point is an inline constant and the compiler removes it.
//
// For the platform's own code only.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace velmar::naht {

#if VELMAR_FEHLERNAHT
// Counts the call. 0: go on; otherwise the system's error code (errno, or a Windows
// error) the call is to fail with. At a planned crash the process ends here, with no
// clean-up. `tat` and `pfad` name the call in the trace.
int Stelle(std::string_view tat, const std::filesystem::path& pfad) noexcept;
int Stelle(std::string_view tat, std::string_view anzeige) noexcept;
inline int Stelle(std::string_view tat, const std::string& anzeige) noexcept {
  return Stelle(tat, std::string_view(anzeige));
}
// True when the test switch asks renames that replace a file to copy into it in place
// instead, the way a naive updater would, so that tests can prove they catch a
// replacement that is not atomic.
bool NichtAtomar() noexcept;
// The replacement done that naive way: the content of `von` written piece by piece over
// `nach` (each piece a counted call), then `von` removed. 0, the system's error code,
// or -1 when `von` is no regular file (a folder is renamed as always).
int ErsetzeAnOrt(const std::filesystem::path& von, const std::filesystem::path& nach) noexcept;
// Sets the calling thread's last system error (errno, or SetLastError).
void SetzeSystemfehler(int code) noexcept;
#else
// Taking whatever names the call as it is, so that nothing is built for the trace.
template <class Was>
constexpr int Stelle(std::string_view, const Was&) noexcept {
  return 0;
}
constexpr bool NichtAtomar() noexcept { return false; }
inline int ErsetzeAnOrt(const std::filesystem::path&, const std::filesystem::path&) noexcept { return 0; }
inline void SetzeSystemfehler(int) noexcept {}
#endif

// The system call `aufruf`, unless the seam makes it fail: then `fehlschlag` with the
// system's last error set, exactly as the failing call would have left things.
template <class Was, class Ergebnis, class Aufruf>
Ergebnis Rufe(std::string_view tat, const Was& pfad, Ergebnis fehlschlag, Aufruf&& aufruf) {
  if (const int code = Stelle(tat, pfad)) {
    SetzeSystemfehler(code);
    return fehlschlag;
  }
  return aufruf();
}

// For calls that return their error code instead of setting one (the registry's).
template <class Was, class Aufruf>
auto RufeMitCode(std::string_view tat, const Was& pfad, Aufruf&& aufruf) -> decltype(aufruf()) {
  if (const int code = Stelle(tat, pfad)) return static_cast<decltype(aufruf())>(code);
  return aufruf();
}

// A rename that replaces the file `nach`, the step that makes new content appear at
// once. With the test switch NichtAtomar it copies in place instead.
template <class Ergebnis, class Aufruf>
Ergebnis Ersetzend(const std::filesystem::path& von, const std::filesystem::path& nach, Ergebnis fehlschlag,
                   Ergebnis erfolg, Aufruf&& aufruf) {
  if (NichtAtomar()) {
    const int code = ErsetzeAnOrt(von, nach);
    if (code == 0) return erfolg;
    if (code > 0) {
      SetzeSystemfehler(code);
      return fehlschlag;
    }
  }
  return Rufe("Umbenennen", nach, fehlschlag, aufruf);
}

}  // namespace velmar::naht
