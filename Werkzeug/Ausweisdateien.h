// Certificate and key files as the maker hands them to the tool: PEM or DER,
// read with a bound, every problem a German message naming the file (never its
// content: a key file's bytes are a secret). Keys the tool makes are written so
// that only their owner can ever read them.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Global.Zertifikate/OpenSsl.h"

namespace velmar::werkzeug {

using zertifikate::Schluessel;
using zertifikate::Zertifikat;

struct Ausweisdateien {
  // Certificate and key files are a few kilobytes; a larger one is not one.
  static constexpr std::uint64_t HoechstBytes = 1024 * 1024;

  // The bytes of a small file the maker named; nothing and the reason when it
  // is missing, unreadable or too large. `was` says what it should hold
  // ("Zertifikat", "Schlüssel").
  static std::optional<std::string> LiesKlein(const std::filesystem::path& datei, std::string_view was,
                                              std::string& meldung);
  // Every certificate of a PEM file in its order, or the one of a DER file.
  static std::optional<std::vector<Zertifikat>> LiesZertifikate(const std::filesystem::path& datei,
                                                                std::string& meldung);
  // A file that holds exactly one certificate.
  static std::optional<Zertifikat> LiesZertifikat(const std::filesystem::path& datei, std::string& meldung);
  // A private key, PEM or DER (PKCS #8 or the key's own form), unencrypted.
  static std::optional<Schluessel> LiesSchluessel(const std::filesystem::path& datei, std::string& meldung);

};

}  // namespace velmar::werkzeug
