// Hand-made ASN.1 encodings for tests that need structures no library writes:
// wrong tags, indefinite lengths, trailing bytes, odd integers. Plus signing
// and hashing with OpenSSL for the parts that must verify.
#pragma once

#include <openssl/evp.h>
#include <openssl/rsa.h>

#include <cstdint>
#include <initializer_list>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "Global.Zertifikate/OpenSsl.h"
#include "Plattform/Zeitpunkt.h"

namespace velmar::pakete::derbau {

// Below 128 the length is one byte; otherwise 0x80 plus the number of length bytes comes first,
// then those bytes, highest first. 300 becomes 82 01 2C.
inline std::string Laenge(std::size_t n) {
  if (n < 0x80) return std::string(1, static_cast<char>(n));
  std::string bytes;
  for (; n > 0; n >>= 8) bytes.insert(bytes.begin(), static_cast<char>(n & 0xFF));
  return static_cast<char>(0x80 | bytes.size()) + bytes;
}

// The tag is written as given and not checked against the contents, so wrong tags can be made on
// purpose.
inline std::string Tlv(std::uint8_t tag, std::string_view inhalt) {
  return static_cast<char>(tag) + Laenge(inhalt.size()) + std::string(inhalt);
}

// The same element with an indefinite length (BER), contents as they are.
inline std::string Unbestimmt(std::uint8_t tag, std::string_view inhalt) {
  // 0x80 stands in place of a length, and two zero bytes mark the end.
  return static_cast<char>(tag) + std::string("\x80", 1) + std::string(inhalt) + std::string(2, '\0');
}

inline std::string Verbinde(std::initializer_list<std::string> teile) {
  std::string alles;
  for (const auto& t : teile) alles += t;
  return alles;
}

inline std::string Seq(std::initializer_list<std::string> teile) { return Tlv(0x30, Verbinde(teile)); }
// The elements keep the order given; where DER wants a SET OF sorted, the caller has to sort.
inline std::string Set(std::initializer_list<std::string> teile) { return Tlv(0x31, Verbinde(teile)); }
// The bytes are taken as they are, so needless leading zeros or empty contents can be written.
inline std::string Int(std::string_view inhalt) { return Tlv(0x02, inhalt); }
// One byte, which INTEGER reads as signed: 200 gives 02 01 C8, and that means -56.
inline std::string Int(std::uint8_t wert) { return Tlv(0x02, std::string(1, static_cast<char>(wert))); }
inline std::string Oktette(std::string_view s) { return Tlv(0x04, s); }
// The leading zero byte says that no bits of the last byte are unused.
inline std::string Bits(std::string_view s) { return Tlv(0x03, std::string(1, '\0') + std::string(s)); }
inline std::string Null() { return std::string("\x05\x00", 2); }
// [n] constructed (EXPLICIT, or an IMPLICIT constructed type).
inline std::string Kontext(int n, std::string_view inhalt) { return Tlv(static_cast<std::uint8_t>(0xA0 + n), inhalt); }

// Needs at least two arcs, made of digits and dots only. 1.2.840 becomes 06 03 2A 86 48: the first
// two arcs share 1*40+2 = 42 = 2A, and 840 = 6*128+72 gives 86 48.
inline std::string Oid(std::string_view punktiert) {
  std::vector<std::uint64_t> boegen;
  std::uint64_t wert = 0;
  // The added dot makes the loop store the last arc as well.
  for (char z : std::string(punktiert) + ".") {
    if (z == '.') {
      boegen.push_back(wert);
      wert = 0;
    } else {
      wert = wert * 10 + static_cast<std::uint64_t>(z - '0');
    }
  }
  std::string inhalt;
  auto haengeAn = [&](std::uint64_t v) {
    // Base 128, built from the lowest seven bits forwards; every byte but the last carries 0x80.
    std::string teil(1, static_cast<char>(v & 0x7F));
    for (v >>= 7; v > 0; v >>= 7) teil.insert(teil.begin(), static_cast<char>(0x80 | (v & 0x7F)));
    inhalt += teil;
  };
  haengeAn(boegen[0] * 40 + boegen[1]);
  for (std::size_t i = 2; i < boegen.size(); ++i) haengeAn(boegen[i]);
  return Tlv(0x06, inhalt);
}

inline std::string Algorithmus(std::string_view oid, bool mitNull = true) {
  return mitNull ? Seq({Oid(oid), Null()}) : Seq({Oid(oid)});
}

// "YYYYMMDDHHMMSS" of an instant in UTC.
inline std::string Ziffern(const Zeitpunkt& zeit) {
  // Rebuilt with offset 0 so that the digits do not depend on the offset of `zeit`.
  const std::string iso = Zeitpunkt(zeit.UtcTicks(), 0).ZuIso();  // 2030-01-02T03:04:05...
  return iso.substr(0, 4) + iso.substr(5, 2) + iso.substr(8, 2) + iso.substr(11, 2) + iso.substr(14, 2) +
         iso.substr(17, 2);
}
// UTCTime has two year digits, so the century is cut off: 20300102030405 becomes 300102030405Z. In
// certificates that covers 1950 to 2049 only.
inline std::string Utc(const Zeitpunkt& zeit) { return Tlv(0x17, Ziffern(zeit).substr(2) + "Z"); }
inline std::string Gen(const Zeitpunkt& zeit) { return Tlv(0x18, Ziffern(zeit) + "Z"); }

inline std::string Signiere(EVP_PKEY* schluessel, const EVP_MD* digest, std::string_view daten, bool pss = false) {
  zertifikate::MdKontextZeiger kontext(EVP_MD_CTX_new());
  EVP_PKEY_CTX* pk = nullptr;
  std::size_t laenge = 0;
  auto bytes = reinterpret_cast<const unsigned char*>(daten.data());
  if (EVP_DigestSignInit(kontext.get(), &pk, digest, nullptr, schluessel) != 1 ||
      (pss && EVP_PKEY_CTX_set_rsa_padding(pk, RSA_PKCS1_PSS_PADDING) != 1) ||
      EVP_DigestSign(kontext.get(), nullptr, &laenge, bytes, daten.size()) != 1)
    throw std::runtime_error("sign failed");
  std::string signatur(laenge, '\0');
  if (EVP_DigestSign(kontext.get(), reinterpret_cast<unsigned char*>(signatur.data()), &laenge, bytes,
                     daten.size()) != 1)
    throw std::runtime_error("sign failed");
  // An ECDSA signature can be shorter than the size announced.
  signatur.resize(laenge);
  return signatur;
}

// Returns the raw digest bytes, not hexadecimal text: 32 of them for SHA-256.
inline std::string Hash(const EVP_MD* digest, std::string_view daten) {
  unsigned char wert[EVP_MAX_MD_SIZE];
  unsigned int laenge = 0;
  if (EVP_Digest(daten.data(), daten.size(), wert, &laenge, digest, nullptr) != 1)
    throw std::runtime_error("digest failed");
  return std::string(reinterpret_cast<const char*>(wert), laenge);
}

}  // namespace velmar::pakete::derbau
