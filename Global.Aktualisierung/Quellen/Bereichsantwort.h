// The body of a server's answer to a request for pieces of a file, put onto the
// pieces that were asked for. A server may send the pieces as asked, merge
// neighbours into one, or send more than asked; whatever it sends is taken only
// where it covers bytes still wanted, in ascending order. A part that goes back
// to bytes already delivered, a part head that does not say which bytes follow,
// or a part longer than it said, ends the answer as unusable: the caller then
// fetches the file whole, so no lie of a server reaches the receiver twice.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Global.Aktualisierung/Quellen/IQuelle.h"

namespace velmar::aktualisierung {

class Bereichsantwort {
 public:
  // The pieces wanted (ascending, see IQuelle::PruefeBereiche); the receiver gets
  // each byte of them once, however many answers bring them.
  Bereichsantwort(const std::vector<Dateibereich>& bereiche, const Bereichsempfang& empfang);

  // The pieces still wanted, the first one shortened by what arrived of it; at
  // most `hoechstens` of them. Empty when all arrived.
  std::vector<Dateibereich> Rest(std::size_t hoechstens) const;
  bool Fertig() const noexcept { return naechster_ >= bereiche_.size(); }
  // How many pieces arrived whole.
  std::size_t Erledigt() const noexcept { return naechster_; }

  // Begins the body of one answer: a single part with these bytes (a 206 with a
  // Content-Range), or parts separated by the boundary of "multipart/byteranges"
  // (see Grenze). False when the answer fits no piece still wanted.
  bool BeginneTeil(std::uint64_t anfang, std::uint64_t ende);
  bool BeginneMehrteilig(std::string grenze);
  // The next bytes of the body. False when the body turns out unusable or the
  // receiver stopped (see Unbrauchbar).
  bool Nimm(std::string_view daten);
  // The answer was no usable answer to what was asked (as opposed to the receiver stopping).
  bool Unbrauchbar() const noexcept { return unbrauchbar_; }

  // The boundary of a Content-Type "multipart/byteranges; boundary=…", nothing for another type.
  static std::optional<std::string> Grenze(std::string_view inhaltsart);

 private:
  enum class Zustand { Daten, Grenze, Kopf, Schluss };

  bool Teil(std::uint64_t anfang, std::uint64_t ende);
  bool Daten(std::string_view& daten);
  bool Reiche(std::string_view stueck);
  bool GrenzZeichen(char zeichen);
  bool KopfZeichen(char zeichen);
  bool Verwirf() noexcept;

  const std::vector<Dateibereich>& bereiche_;
  const Bereichsempfang& empfang_;
  std::size_t naechster_ = 0;  // the piece whose bytes come next
  std::uint64_t stelle_ = 0;   // the next byte wanted, in the file

  Zustand zustand_ = Zustand::Daten;
  bool mehrteilig_ = false;
  std::string grenze_;
  std::string puffer_;          // of a boundary line or a part head
  std::uint64_t teilStelle_ = 0;  // the file place of the next byte of the current part
  std::uint64_t teilEnde_ = 0;
  std::uint64_t gesehen_ = 0;  // the end of the last part of this answer
  bool unbrauchbar_ = false;
  bool gestoppt_ = false;
};

}  // namespace velmar::aktualisierung
