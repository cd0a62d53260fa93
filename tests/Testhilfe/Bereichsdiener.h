// A web server on the raw test peer that serves one file by the first range of a
// request, and behaves as told: honestly, ignoring ranges, refusing them with
// 416, changing the file between requests, breaking connections after a number
// of bytes, or lying about what it sends.
#pragma once

#include <cctype>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "Testhilfe/Rohserver.h"

namespace velmar::test {

// Every place of the file has a byte of its own value (0..255 shifted per 256 bytes).
inline std::string Inhalt(std::size_t laenge, int saat = 0) {
  std::string inhalt(laenge, '\0');
  for (std::size_t i = 0; i < laenge; ++i) inhalt[i] = static_cast<char>((i * 7 + i / 256 + saat) & 0xFF);
  return inhalt;
}

struct Bereichsdiener {
  enum class Art {
    Ehrlich,        // 206 for a range whose If-Range fits, else 200
    OhneBereiche,   // always 200 with the whole file
    Immer416,       // 416 for any range
    FremdesMerkmal, // 206 for the range asked, with another ETag
    FalscherAnfang, // 206 with the file from byte 0, saying so
    LaengeGelogen,  // 206 whose Content-Range names another whole length
  };

  explicit Bereichsdiener(std::string d, Art a = Art::Ehrlich) : datei(std::move(d)), art(a) {}

  std::string datei;
  Art art;
  std::string merkmal = "\"v1\"";
  // The first `abreissend` answers end after `abreissenNach` body bytes: closed,
  // or with `stocken` silent until the client gives up.
  std::size_t abreissenNach = SIZE_MAX;
  std::size_t abreissend = 1;
  bool stocken = false;
  // Before the answer to request number `wechselVor` (from 0) the file becomes `neu`, ETag "v2".
  std::size_t wechselVor = SIZE_MAX;
  std::string neu;

  // The requests' heads, and the body bytes sent, so far.
  std::vector<std::string> Anfragen() const {
    const std::lock_guard sperre(sperre_);
    return anfragen_;
  }
  std::uint64_t Gesendet() const {
    const std::lock_guard sperre(sperre_);
    return gesendet_;
  }

  void operator()(Rohverbindung& v) { Antworte(v, v.LiesAnfrage()); }
  // The answer to a request whose head was read already.
  void Antworte(Rohverbindung& v, const std::string& anfrage) {
    std::size_t nummer = 0;
    {
      const std::lock_guard sperre(sperre_);
      nummer = anfragen_.size();
      anfragen_.push_back(anfrage);
    }
    if (nummer == wechselVor) {
      datei = neu;
      merkmal = "\"v2\"";
    }
    const std::size_t stelle = anfrage.find("Range: bytes=");
    bool bereich = stelle != std::string::npos && art != Art::OhneBereiche;
    if (bereich && art == Art::Immer416) {
      v.Sende("HTTP/1.1 416 Range Not Satisfiable\r\nContent-Range: bytes */" + std::to_string(datei.size()) +
              "\r\nContent-Length: 0\r\n\r\n");
      return;
    }
    const std::size_t wenn = anfrage.find("If-Range: ");
    if (bereich && art == Art::Ehrlich && wenn != std::string::npos &&
        anfrage.compare(wenn + 10, merkmal.size() + 2, merkmal + "\r\n") != 0)
      bereich = false;
    std::size_t anfang = 0, ende = datei.size();
    if (bereich) {
      anfang = std::stoull(anfrage.substr(stelle + 13));
      const std::size_t strich = anfrage.find('-', stelle + 13);
      if (std::isdigit(static_cast<unsigned char>(anfrage[strich + 1])))
        ende = std::min<std::size_t>(ende, std::stoull(anfrage.substr(strich + 1)) + 1);
      if (art == Art::FalscherAnfang) anfang = 0;
    }
    std::string kopf = "HTTP/1.1 200 OK\r\n";
    if (bereich) {
      const std::size_t gesamt = art == Art::LaengeGelogen ? datei.size() * 2 : datei.size();
      kopf = "HTTP/1.1 206 Partial Content\r\nContent-Range: bytes " + std::to_string(anfang) + "-" +
             std::to_string(ende - 1) + "/" + std::to_string(gesamt) + "\r\n";
    }
    const std::string etag = bereich && art == Art::FremdesMerkmal ? "\"anders\"" : merkmal;
    if (!etag.empty()) kopf += "ETag: " + etag + "\r\n";
    kopf += "Content-Length: " + std::to_string(ende - anfang) + "\r\n\r\n";
    std::string koerper = datei.substr(anfang, ende - anfang);
    const bool bricht = nummer < abreissend && abreissenNach < koerper.size();
    if (bricht) koerper.resize(abreissenNach);
    if (v.Sende(kopf + koerper)) {
      const std::lock_guard sperre(sperre_);
      gesendet_ += koerper.size();
    }
    if (bricht && stocken) v.WarteAufSchluss();
  }

 private:
  mutable std::mutex sperre_;
  std::vector<std::string> anfragen_;
  std::uint64_t gesendet_ = 0;
};

}  // namespace velmar::test
