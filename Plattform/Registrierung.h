// The Windows registry of the current user, and read-only access to the machine's.
// Paths are below the root and separated by backslashes ("Software\Classes\.sln");
// the value of the empty name is the key's default value. Failures raise
// velmar::Fehler (access, or input/output for every other refusal); deleting what
// is missing is no failure. Other systems have no registry: there every operation
// raises Fehlerart::UngueltigeOperation.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace velmar::registrierung {

// The value types the launcher writes; every other type reads as Anderer.
enum class Werttyp { Text, Zahl, Leer, Anderer };  // REG_SZ, REG_DWORD, REG_NONE

class Schluessel {
 public:
  // The key below HKEY_CURRENT_USER, opened for reading and writing; it and the keys
  // above it are created when missing.
  static Schluessel Benutzer(std::string_view pfad);
  // The existing key below HKEY_CURRENT_USER for reading and writing; nothing when missing.
  static std::optional<Schluessel> BenutzerFallsDa(std::string_view pfad);
  // The existing key below HKEY_LOCAL_MACHINE, read-only; nothing when missing.
  static std::optional<Schluessel> MaschineFallsDa(std::string_view pfad);
  // Deletes the key below HKEY_CURRENT_USER with everything below it.
  static void LoescheBenutzerBaum(std::string_view pfad);
  // Tells the shell that file types or URL schemes changed (SHCNE_ASSOCCHANGED), so
  // that Explorer's icons and "Open with" follow at once, without a new log-on.
  // Never raises; nothing on other systems, where no shell reads the registry.
  static void ZuordnungenGeaendert() noexcept;

  Schluessel(Schluessel&& anderer) noexcept;
  Schluessel& operator=(Schluessel&& anderer) noexcept;
  Schluessel(const Schluessel&) = delete;
  Schluessel& operator=(const Schluessel&) = delete;
  ~Schluessel();

  // A key below this one, created when missing, for reading and writing.
  Schluessel Unter(std::string_view pfad) const;
  // An existing key below this one, with this key's access; nothing when missing.
  std::optional<Schluessel> UnterFallsDa(std::string_view pfad) const;

  // The type of a value; nothing when there is no value of that name.
  std::optional<Werttyp> Typ(std::string_view name) const;
  // A text value (REG_SZ, or REG_EXPAND_SZ as stored); nothing when missing or of another type.
  std::optional<std::string> Text(std::string_view name) const;
  // A 32-bit number; nothing when missing or of another type.
  std::optional<std::uint32_t> Zahl(std::string_view name) const;

  void SetzeText(std::string_view name, std::string_view text) const;
  void SetzeZahl(std::string_view name, std::uint32_t zahl) const;
  // A value of type REG_NONE without data (a mere marker, as in "OpenWithProgids").
  void SetzeLeer(std::string_view name) const;
  void LoescheWert(std::string_view name) const;

  // The names of the direct subkeys and of the values, in the registry's order.
  std::vector<std::string> Unterschluessel() const;
  std::vector<std::string> Wertnamen() const;

 private:
  Schluessel(void* griff, std::string anzeige) noexcept : griff_(griff), anzeige_(std::move(anzeige)) {}
  void* griff_ = nullptr;
  std::string anzeige_;  // "HKCU\…" for messages
};

}  // namespace velmar::registrierung
