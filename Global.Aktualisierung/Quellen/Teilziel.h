// The target file of a download that may break and continue: the bytes written so
// far, their SHA-256 as they were written, and what they belong to (the server's
// validator of the resource), kept in a small file beside the target so that a
// later process can continue too. The validator file is written before the first
// byte of a fresh answer and removed before the target is emptied, so that after
// any crash it names the bytes in the target or is missing.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <stop_token>
#include <optional>
#include <string>
#include <string_view>

#include "Global.Aktualisierung/Quellen/IQuelle.h"
#include "Plattform/Sha256.h"
#include "Plattform/Zieldatei.h"

namespace velmar::aktualisierung {

// How one request (or one pass of reading) for a download went.
enum class Holversuch {
  Fertig,        // every byte is in the target
  Abgerissen,    // it broke: to be continued after a pause
  Stillstand,    // nothing came for the stall time: as Abgerissen
  Unerreichbar,  // the source cannot be reached: the bytes kept wait for a later call
  VonVorn,       // the kept bytes do not fit: to be started over at once
  Gescheitert,   // missing or refused for good
};

class Teilziel {
 public:
  // One download into `ziel` of the resource `herkunft`, asked of `einmal` again
  // after each break as `fristen` allow, continuing the bytes kept where `einmal`
  // can. What is kept for a later call is decided here; input/output and access
  // errors end in Gescheitert with their text as the cause, cancellation throws.
  static Holergebnis HoleInVersuchen(const std::filesystem::path& ziel, const Holweise& weise, std::string herkunft,
                                     const Quellfristen& fristen, const std::stop_token& stop,
                                     const std::function<Holversuch(Teilziel&)>& einmal);

  // The target of `weise` for the resource `herkunft` (its full address). The
  // bytes an earlier download left count as kept when the validator file names
  // the same resource and a validator, and there are no more of them than allowed.
  Teilziel(std::filesystem::path ziel, const Holweise& weise, std::string herkunft);
  Teilziel(const Teilziel&) = delete;
  Teilziel& operator=(const Teilziel&) = delete;

  // The bytes in the target that a continuation may build on.
  std::uint64_t Behalten() const noexcept { return datei_ ? datei_->Geschrieben() : behalten_; }
  // The validator they belong to; empty when they belong to none (and so must not be continued).
  const std::string& Merkmal() const noexcept { return merkmal_; }
  // The whole length the answer that began the bytes named; 0 when it named none.
  std::uint64_t Gesamt() const noexcept { return gesamt_; }
  // The bound of the whole file, from the download's settings.
  std::optional<std::uint64_t> Hoechstens() const noexcept { return weise_.Hoechstens; }

  // A fresh answer: drops every byte so far; its bytes belong to `merkmal` (may be empty).
  void Neu(std::string merkmal, std::optional<std::uint64_t> gesamt);
  // An answer that continues the kept bytes up to a whole of `gesamt` bytes.
  void Weiter(std::uint64_t gesamt);
  // Appends bytes of the current answer.
  void Schreibe(std::string_view daten);
  // Everything arrived: closes the target, forgets the validator and gives the
  // checksum (empty unless asked for).
  std::string Fertig();
  // Nothing of it may be continued: the validator goes, the bytes stay for the caller to remove.
  void Vergiss() noexcept;
  // The next answer must be a fresh one: the bytes so far are not to be continued.
  void VonVorn() noexcept;
  // Closes the target keeping the bytes and the validator for a later call;
  // false when there is no validator to continue with (then it is forgotten).
  bool Behalte() noexcept;

 private:
  void OeffneFortsetzend();
  void HasheBehaltene();
  void Melde() const;

  std::filesystem::path ziel_;
  const Holweise& weise_;
  std::string herkunft_;
  std::string merkmal_;
  std::uint64_t behalten_ = 0;
  std::uint64_t gesamt_ = 0;
  std::optional<dateien::Zieldatei> datei_;
  std::unique_ptr<Sha256> sha_;
  std::uint64_t gehasht_ = 0;  // the first bytes of the target in `sha_`
};

}  // namespace velmar::aktualisierung
