/*
 * Parses and resolves URLs through a libcurl URL handle that lives for one call. Lies and
 * Aufgeloest both fill a fresh handle with Setze, and Aus then reads the normalised parts back
 * into a Webadresse.
 */
#include "Plattform/Webadresse.h"

#include <curl/curl.h>

#include <memory>

#include "Plattform/Fehler.h"

namespace velmar {

namespace {

struct UrlFreigabe {
  void operator()(CURLU* url) const noexcept { curl_url_cleanup(url); }
};
using Url = std::unique_ptr<CURLU, UrlFreigabe>;

Url Neu() {
  Url url(curl_url());
  if (!url) throw Fehler(Fehlerart::EinAusgabe, "libcurl hat keinen Speicher.");
  return url;
}

std::string Teil(CURLU* url, CURLUPart teil) {
  char* wert = nullptr;
  if (curl_url_get(url, teil, &wert, 0) != CURLUE_OK) return {};
  const std::unique_ptr<char, decltype(&curl_free)> besitz(wert, &curl_free);
  return wert;
}

bool Setze(CURLU* url, std::string_view text) {
  // c_str() would end at an embedded NUL, and libcurl would then parse a shorter text than the one
  // given.
  if (text.find('\0') != std::string_view::npos) return false;
  return curl_url_set(url, CURLUPART_URL, std::string(text).c_str(), 0) == CURLUE_OK;
}

Webadresse Aus(CURLU* url) {
  return {Teil(url, CURLUPART_SCHEME), Teil(url, CURLUPART_HOST), Teil(url, CURLUPART_URL)};
}

}  // namespace

std::optional<Webadresse> Webadresse::Lies(std::string_view text) {
  const Url url = Neu();
  if (!Setze(url.get(), text)) return std::nullopt;
  return Aus(url.get());
}

std::optional<Webadresse> Webadresse::Aufgeloest(std::string_view relativ) const {
  const Url url = Neu();
  // The order matters: the handle must hold the base first, because libcurl resolves a relative
  // URL against what is already set.
  if (!Setze(url.get(), Text) || !Setze(url.get(), relativ)) return std::nullopt;
  return Aus(url.get());
}

}  // namespace velmar
