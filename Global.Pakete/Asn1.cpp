/*
 * Decodes tag-length-value elements from a byte view, from the header up to typed values. LiesKopf
 * checks one header against the bytes at hand, LiesElement adds the extent of the contents, and
 * the reader's methods take elements off the front of rest_ and decode them. A failed read sets
 * gescheitert_, which blocks later reads on that reader; peeking with NaechsterTag does not set
 * it. A child reader has its own position and its own failure flag, so whoever opens one must
 * check it separately. Views returned point into the input and copy nothing.
 */
#include "Global.Pakete/Asn1.h"

#include <limits>

namespace velmar::pakete {

namespace {

std::uint8_t Byte(std::string_view d, std::size_t i) noexcept { return static_cast<std::uint8_t>(d[i]); }

// LiesKopf returns a definite length only if that many bytes follow the header, so LiesElement can
// cut out the contents without a further check.
struct Kopf {
  Asn1Tag tag;
  std::size_t groesse = 0;             // identifier and length octets
  std::optional<std::size_t> laenge;  // nothing: indefinite
};

// Reads identifier and length octets. 0x30, for example, gives class 0, constructed, number 16.
// Input that ends inside the header yields nothing.
std::optional<Kopf> LiesKopf(std::string_view d, Asn1Regeln regeln) noexcept {
  if (d.empty()) return std::nullopt;
  Kopf kopf;
  const std::uint8_t erstes = Byte(d, 0);
  kopf.tag.kennung.klasse = static_cast<Asn1Klasse>(erstes >> 6);
  kopf.tag.zusammengesetzt = (erstes & 0x20) != 0;
  std::uint32_t nummer = erstes & 0x1F;
  std::size_t i = 1;
  if (nummer == 0x1F) {
    // High tag numbers: base 128, no leading zero digit, below 2^28, and only
    // for numbers the low form cannot hold.
    nummer = 0;
    for (bool erste = true;; erste = false) {
      if (i >= d.size()) return std::nullopt;
      const std::uint8_t b = Byte(d, i++);
      // The size test comes before the shift: a number below 2^21 stays below 2^28 after seven
      // more bits, so nothing overflows. 1F 81 00 gives 1, then 1 * 128 + 0 = 128.
      if ((erste && b == 0x80) || (nummer >> 21) != 0) return std::nullopt;
      nummer = (nummer << 7) | (b & 0x7F);
      if ((b & 0x80) == 0) break;
    }
    if (nummer < 0x1F) return std::nullopt;
  }
  kopf.tag.kennung.nummer = nummer;

  if (i >= d.size()) return std::nullopt;
  const std::uint8_t l = Byte(d, i++);
  if (l < 0x80) {
    kopf.laenge = l;
  } else if (l == 0x80) {
    // Indefinite: BER only, and only for constructed elements.
    if (regeln == Asn1Regeln::Der || !kopf.tag.zusammengesetzt) return std::nullopt;
  } else {
    const std::size_t n = l & 0x7F;
    // X.690 reserves 0x7F as a count. The remaining bytes are compared by subtraction, which
    // cannot overflow because i never exceeds the size.
    if (n == 0x7F || n > sizeof(std::size_t) || d.size() - i < n) return std::nullopt;
    // DER wants the shortest length: 82 00 80 fails here for its leading zero, 81 05 fails below
    // because 5 fits the short form. BER accepts both.
    if (regeln == Asn1Regeln::Der && Byte(d, i) == 0) return std::nullopt;
    std::size_t wert = 0;
    // Big-endian: 82 01 00 gives 1 * 256 + 0 = 256.
    for (std::size_t k = 0; k < n; ++k) wert = (wert << 8) | Byte(d, i + k);
    i += n;
    if (regeln == Asn1Regeln::Der && wert < 0x80) return std::nullopt;
    kopf.laenge = wert;
  }
  // A length beyond the end of the input is refused here, for the short form as well as the long
  // one.
  if (kopf.laenge && *kopf.laenge > d.size() - i) return std::nullopt;
  kopf.groesse = i;
  return kopf;
}

bool IstEndeDerInhalte(std::string_view d) noexcept { return d.size() >= 2 && d[0] == 0 && d[1] == 0; }

// The element at the front of `d`, which lies at nesting level `tiefe`. The end of
// an indefinite length is found by walking its contents down to its end-of-contents.
std::optional<Asn1Element> LiesElement(std::string_view d, Asn1Regeln regeln, int tiefe) noexcept {
  auto kopf = LiesKopf(d, regeln);
  if (!kopf) return std::nullopt;
  // Universal tag 0 is the end-of-contents marker; it is no element.
  if (kopf->tag.kennung == Asn1Kennung{Asn1Klasse::Universell, 0}) return std::nullopt;
  Asn1Element e;
  e.tag = kopf->tag;
  if (kopf->laenge) {
    e.inhalt = d.substr(kopf->groesse, *kopf->laenge);
    e.ganz = d.substr(0, kopf->groesse + *kopf->laenge);
    return e;
  }
  // Each indefinite level costs one recursion, so this limit also bounds the stack that nested
  // input can use up.
  if (tiefe + 1 > Asn1Leser::HoechsteTiefe) return std::nullopt;
  std::size_t pos = kopf->groesse;
  // For 30 80 02 01 05 00 00 the header takes 2 bytes and the child 3, so the marker is found at
  // 5: the contents are 3 bytes long, the whole element 7. If the marker is missing, the walk
  // reaches the end of the input, where LiesElement fails on the empty rest.
  while (!IstEndeDerInhalte(d.substr(pos))) {
    auto kind = LiesElement(d.substr(pos), regeln, tiefe + 1);
    if (!kind) return std::nullopt;
    pos += kind->ganz.size();
  }
  e.unbestimmt = true;
  e.inhalt = d.substr(kopf->groesse, pos - kopf->groesse);
  e.ganz = d.substr(0, pos + 2);
  return e;
}

// The caller guarantees that the range lies inside the text. Signs and spaces are refused; after a
// failure `wert` holds an unfinished number.
bool Ziffern(std::string_view t, std::size_t von, std::size_t anzahl, int& wert) noexcept {
  wert = 0;
  for (std::size_t i = von; i < von + anzahl; ++i) {
    if (t[i] < '0' || t[i] > '9') return false;
    wert = wert * 10 + (t[i] - '0');
  }
  return true;
}

bool IstSchaltjahr(int jahr) noexcept { return (jahr % 4 == 0 && jahr % 100 != 0) || jahr % 400 == 0; }

// Indexes a table by month, so the month must already be known to lie between 1 and 12.
int TageImMonat(int jahr, int monat) noexcept {
  static constexpr int tage[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return monat == 2 && IstSchaltjahr(jahr) ? 29 : tage[monat - 1];
}

// Days from 1970-01-01 to the civil date (proleptic Gregorian calendar).
std::int64_t TageSeit1970(int jahr, int monat, int tag) noexcept {
  // The year is counted from March, which puts the leap day at its end. 1970-01-01 thus belongs to
  // year 1969: era 4, year 369 of the era, day 306, together 584388 + 135080 - 719468 = 0.
  const int y = jahr - (monat <= 2 ? 1 : 0);
  const int era = (y >= 0 ? y : y - 399) / 400;
  const int yoe = y - era * 400;
  const int doy = (153 * (monat + (monat > 2 ? -3 : 9)) + 2) / 5 + tag - 1;
  const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return static_cast<std::int64_t>(era) * 146097 + doe - 719468;
}

// Date and time of day "YYYY..." from its fields; nothing when a field is out of range.
std::optional<Zeitpunkt> AusFeldern(int jahr, int monat, int tag, int stunde, int minute, int sekunde,
                                    std::int64_t bruchTicks) noexcept {
  // The month is tested before TageImMonat uses it. Second 60 is refused, so a leap second does
  // not decode.
  if (jahr < 1 || monat < 1 || monat > 12 || tag < 1 || tag > TageImMonat(jahr, monat) || stunde > 23 ||
      minute > 59 || sekunde > 59)
    return std::nullopt;
  constexpr std::int64_t tickProSekunde = 10'000'000;
  constexpr std::int64_t tageBis1970 = 719162;  // from 0001-01-01
  // Shifts the day count to start at 0001-01-01, then counts in ticks of 100 ns.
  const std::int64_t sekunden =
      (TageSeit1970(jahr, monat, tag) + tageBis1970) * 86400 + stunde * 3600 + minute * 60 + sekunde;
  return Zeitpunkt(sekunden * tickProSekunde + bruchTicks, 0);
}


// "YYMMDDHHMMSSZ" (two year digits) or "YYYYMMDDHHMMSS[.fff]Z" (four): the UTC
// forms of UTCTime and GeneralizedTime. A fraction has at least one digit and,
// under DER, no trailing zero; digits below 100 ns are dropped.
std::optional<Zeitpunkt> AusZeittext(std::string_view t, std::size_t jahrStellen, Asn1Regeln regeln) noexcept {
  const std::size_t feste = jahrStellen + 10;
  int jahr, monat, tag, stunde, minute, sekunde;
  // The length test must stay first, since Ziffern does not check its range. The fixed part has 12
  // characters with a two-digit year and 14 with a four-digit one.
  if (t.size() < feste + 1 || t.back() != 'Z' || !Ziffern(t, 0, jahrStellen, jahr) ||
      !Ziffern(t, jahrStellen, 2, monat) || !Ziffern(t, jahrStellen + 2, 2, tag) ||
      !Ziffern(t, jahrStellen + 4, 2, stunde) || !Ziffern(t, jahrStellen + 6, 2, minute) ||
      !Ziffern(t, jahrStellen + 8, 2, sekunde))
    return std::nullopt;
  if (jahrStellen == 2) jahr += jahr >= 50 ? 1900 : 2000;

  std::int64_t bruch = 0;
  const std::string_view ziffern = t.substr(feste, t.size() - feste - 1);
  if (!ziffern.empty()) {
    // A two-digit year allows no fraction, so whatever stands between the seconds and the "Z" is
    // refused there.
    if (jahrStellen == 2 || ziffern[0] != '.' || ziffern.size() < 2 ||
        (regeln == Asn1Regeln::Der && ziffern.back() == '0'))
      return std::nullopt;
    // The first decimal is worth 1,000,000 ticks, so ".25" gives 2,000,000 + 500,000. From the
    // eighth digit on the weight is 0, but the characters must still be digits.
    std::int64_t stelle = 1'000'000;
    for (char z : ziffern.substr(1)) {
      if (z < '0' || z > '9') return std::nullopt;
      bruch += (z - '0') * stelle;
      stelle /= 10;
    }
  }
  return AusFeldern(jahr, monat, tag, stunde, minute, sekunde, bruch);
}

}  // namespace

// Meant for optional elements: a caller can look first and read only when the tag fits. An
// end-of-contents marker is still reported here as universal tag 0, while Lies refuses it.
std::optional<Asn1Tag> Asn1Leser::NaechsterTag() const noexcept {
  if (gescheitert_) return std::nullopt;
  auto kopf = LiesKopf(rest_, regeln_);
  if (!kopf) return std::nullopt;
  return kopf->tag;
}

// The position moves only after a complete element has been read. Reading at the end of the data
// is a failure too, so loops ask HatMehr first.
std::optional<Asn1Element> Asn1Leser::Lies() noexcept {
  if (gescheitert_) return std::nullopt;
  auto e = LiesElement(rest_, regeln_, tiefe_);
  if (!e) return Scheitere<Asn1Element>();
  rest_.remove_prefix(e->ganz.size());
  return e;
}

// A different tag fails the reader instead of leaving the element for another attempt.
std::optional<Asn1Element> Asn1Leser::Lies(Asn1Kennung erwartet) noexcept {
  auto tag = NaechsterTag();
  if (!tag || !tag->Ist(erwartet)) return Scheitere<Asn1Element>();
  return Lies();
}

// The element may come from an earlier read; this reader's position does not change. Bytes left
// over in the child go unnoticed here, so a caller that expects none asks the child's AmEnde.
std::optional<Asn1Leser> Asn1Leser::Inneres(const Asn1Element& element) noexcept {
  if (gescheitert_ || !element.tag.zusammengesetzt || tiefe_ + 1 > HoechsteTiefe) return Scheitere<Asn1Leser>();
  return Asn1Leser(element.inhalt, regeln_, tiefe_ + 1);
}

std::optional<Asn1Leser> Asn1Leser::Betrete(Asn1Kennung erwartet) noexcept {
  auto e = Lies(erwartet);
  if (!e) return std::nullopt;
  return Inneres(*e);
}

// The expected tag covers class and number only, so the constructed form has to be refused
// separately.
std::optional<Asn1Element> Asn1Leser::Primitiv(Asn1Kennung k) noexcept {
  auto e = Lies(k);
  if (!e || e->tag.zusammengesetzt) return Scheitere<Asn1Element>();
  return e;
}

std::optional<std::string_view> Asn1Leser::Ganzzahl(Asn1Kennung k) noexcept {
  auto e = Primitiv(k);
  if (!e) return std::nullopt;
  const std::string_view c = e->inhalt;
  // An integer has at least one octet. 00 80 is 128 and needs its zero to stay positive; 00 7F is
  // refused because 7F alone says the same.
  if (c.empty()) return Scheitere<std::string_view>();
  // The first nine bits may not all be equal: the encoding is minimal.
  if (c.size() > 1 && ((Byte(c, 0) == 0x00 && (Byte(c, 1) & 0x80) == 0) ||
                       (Byte(c, 0) == 0xFF && (Byte(c, 1) & 0x80) != 0)))
    return Scheitere<std::string_view>();
  return c;
}

std::optional<std::int64_t> Asn1Leser::KleineGanzzahl(Asn1Kennung k) noexcept {
  auto c = Ganzzahl(k);
  if (!c) return std::nullopt;
  if (c->size() > 8) return Scheitere<std::int64_t>();
  // Starts with the sign in every bit, so short negative values are extended correctly: FF 7F
  // becomes -129. Ganzzahl has already ensured that there is a first octet.
  std::uint64_t wert = (Byte(*c, 0) & 0x80) ? ~std::uint64_t{0} : 0;
  for (char b : *c) wert = (wert << 8) | static_cast<std::uint8_t>(b);
  return static_cast<std::int64_t>(wert);
}

std::optional<std::string> Asn1Leser::Oid(Asn1Kennung k) {
  auto e = Primitiv(k);
  if (!e) return std::nullopt;
  const std::string_view c = e->inhalt;
  // The last octet must end a number; otherwise the loop would drop an unfinished one silently.
  if (c.empty() || (Byte(c, c.size() - 1) & 0x80) != 0) return Scheitere<std::string>();
  std::string text;
  std::uint64_t wert = 0;
  bool anfang = true;
  for (std::size_t i = 0; i < c.size(); ++i) {
    const std::uint8_t b = Byte(c, i);
    if (anfang && b == 0x80) return Scheitere<std::string>();  // a leading zero digit
    // Tested before the shift, which would otherwise push the upper bits out and yield a wrong but
    // plausible arc.
    if (wert > (std::numeric_limits<std::uint64_t>::max() >> 7)) return Scheitere<std::string>();
    wert = (wert << 7) | (b & 0x7F);
    anfang = (b & 0x80) == 0;
    if (!anfang) continue;
    if (text.empty()) {
      // The first subidentifier holds the first two arcs.
      const std::uint64_t erster = wert < 40 ? 0 : wert < 80 ? 1 : 2;
      text = std::to_string(erster);
      text += '.';
      text += std::to_string(wert - erster * 40);
    } else {
      text += '.';
      text += std::to_string(wert);
    }
    wert = 0;
  }
  return text;
}

// Only the outer tag can be replaced; segments must carry the universal OCTET STRING tag. The
// recursion is bounded because Inneres refuses to go deeper than HoechsteTiefe.
std::optional<std::string> Asn1Leser::Oktette(Asn1Kennung k) {
  auto e = Lies(k);
  if (!e) return std::nullopt;
  if (!e->tag.zusammengesetzt) return std::string(e->inhalt);
  // BER's constructed form: OCTET STRING segments, themselves possibly constructed.
  if (regeln_ == Asn1Regeln::Der) return Scheitere<std::string>();
  auto innen = Inneres(*e);
  if (!innen) return std::nullopt;
  std::string alles;
  while (innen->HatMehr()) {
    auto teil = innen->Oktette(asn1::OctetString);
    // The failure is recorded in the child reader, so it has to be passed on to this one.
    if (!teil) return Scheitere<std::string>();
    alles += *teil;
  }
  return alles;
}

std::optional<Asn1Bits> Asn1Leser::Bitfolge(Asn1Kennung k) noexcept {
  auto e = Primitiv(k);
  if (!e) return std::nullopt;
  const std::string_view c = e->inhalt;
  if (c.empty()) return Scheitere<Asn1Bits>();
  const int ungenutzt = Byte(c, 0);
  // A lone count octet is the empty bit string, which has no last byte and therefore no unused
  // bits.
  if (ungenutzt > 7 || (c.size() == 1 && ungenutzt != 0)) return Scheitere<Asn1Bits>();
  // With 3 unused bits the mask is 7: a last byte of A8 passes, A9 does not.
  if (regeln_ == Asn1Regeln::Der && ungenutzt > 0 && (Byte(c, c.size() - 1) & ((1u << ungenutzt) - 1)) != 0)
    return Scheitere<Asn1Bits>();
  return Asn1Bits{c.substr(1), ungenutzt};
}

std::optional<bool> Asn1Leser::Wahrheitswert(Asn1Kennung k) noexcept {
  auto e = Primitiv(k);
  if (!e) return std::nullopt;
  if (e->inhalt.size() != 1) return Scheitere<bool>();
  const std::uint8_t b = Byte(e->inhalt, 0);
  // BER takes any nonzero octet as true; DER knows only FF for it.
  if (regeln_ == Asn1Regeln::Der && b != 0x00 && b != 0xFF) return Scheitere<bool>();
  return b != 0;
}

std::optional<std::string_view> Asn1Leser::Ia5Text(Asn1Kennung k) noexcept {
  auto e = Primitiv(k);
  if (!e) return std::nullopt;
  // IA5 text is 7-bit. An empty text is a valid result, distinct from a failed read.
  for (char z : e->inhalt)
    if (static_cast<std::uint8_t>(z) > 0x7F) return Scheitere<std::string_view>();
  return e->inhalt;
}

bool Asn1Leser::Nichts(Asn1Kennung k) noexcept {
  auto e = Primitiv(k);
  if (!e) return false;
  if (!e->inhalt.empty()) {
    // Set by hand because the result is a plain bool. False therefore means a failed reader, not
    // merely that the element was something else.
    gescheitert_ = true;
    return false;
  }
  return true;
}

std::optional<Zeitpunkt> Asn1Leser::UtcZeit(Asn1Kennung k) noexcept {
  auto e = Primitiv(k);
  if (!e) return std::nullopt;
  // The 2 selects the short year and with it the form without a fraction; GeneralisierteZeit
  // passes 4. A date that does not exist fails the reader just like a wrong tag.
  auto zeit = AusZeittext(e->inhalt, 2, regeln_);
  if (!zeit) return Scheitere<Zeitpunkt>();
  return zeit;
}

std::optional<Zeitpunkt> Asn1Leser::GeneralisierteZeit(Asn1Kennung k) noexcept {
  auto e = Primitiv(k);
  if (!e) return std::nullopt;
  auto zeit = AusZeittext(e->inhalt, 4, regeln_);
  if (!zeit) return Scheitere<Zeitpunkt>();
  return zeit;
}

}  // namespace velmar::pakete
