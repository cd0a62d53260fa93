/*
 * Translates the proxy settings Windows keeps for the user into the form libcurl takes. Unless a
 * proxy variable is set, ProxyDesNutzers asks WinHTTP, lets Eintrag pick one address and Ausnahmen
 * rewrite the bypass list. Without an address there is no proxy, and the exceptions are dropped
 * with it.
 */
#include "Plattform/Netzumgebung.h"
#include "Plattform/System.h"
#include "Plattform/Windowshilfe.h"

#include <windows.h>
#include <winhttp.h>

#include <string_view>

namespace velmar::netz {

namespace {

// "http=a:1;https=b:2" or "a:1": the entry for https, else the one for all.
std::string Eintrag(std::string_view liste) {
  // An https entry returns at once wherever it stands; these two are fallbacks, so "http=a:1"
  // alone still gives a:1.
  std::string_view allgemein;
  std::string_view fuerHttp;
  while (!liste.empty()) {
    const std::size_t ende = liste.find_first_of("; ");
    std::string_view teil = liste.substr(0, ende);
    // At the last entry `ende` is npos, and npos + 1 would wrap to 0 and start the list over
    // without end.
    liste = ende == std::string_view::npos ? std::string_view() : liste.substr(ende + 1);
    if (teil.empty()) continue;
    if (teil.starts_with("https=")) return std::string(teil.substr(6));
    if (teil.starts_with("http=")) fuerHttp = teil.substr(5);
    else if (teil.find('=') == std::string_view::npos && allgemein.empty()) allgemein = teil;
  }
  return std::string(allgemein.empty() ? fuerHttp : allgemein);
}

// The bypass list "<local>;*.intern.example;10.1.2.3" as libcurl's no-proxy list.
std::string Ausnahmen(std::string_view liste) {
  std::string ergebnis;
  while (!liste.empty()) {
    const std::size_t ende = liste.find_first_of("; \t\r\n");
    std::string_view teil = liste.substr(0, ende);
    liste = ende == std::string_view::npos ? std::string_view() : liste.substr(ende + 1);
    if (teil == "<local>") teil = "localhost,127.0.0.1,::1";
    while (teil.starts_with("*.") || teil.starts_with(".")) teil.remove_prefix(teil.front() == '*' ? 2 : 1);
    // libcurl matches whole domain suffixes, so "*.intern.example" works as "intern.example", but
    // a star left elsewhere, as in "10.*", has no counterpart and is skipped.
    if (teil.empty() || teil.find('*') != std::string_view::npos) continue;
    if (!ergebnis.empty()) ergebnis += ',';
    ergebnis += teil;
  }
  return ergebnis;
}

}  // namespace

std::optional<Proxy> ProxyDesNutzers() {
  for (const char* name : {"https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"})
    if (system::Umgebung(name)) return std::nullopt;
  WINHTTP_CURRENT_USER_IE_PROXY_CONFIG einstellung{};
  if (!WinHttpGetIEProxyConfigForCurrentUser(&einstellung)) return std::nullopt;
  std::optional<Proxy> proxy;
  if (einstellung.lpszProxy != nullptr && *einstellung.lpszProxy != L'\0') {
    Proxy p{Eintrag(windows::Schmal(einstellung.lpszProxy)), {}};
    if (einstellung.lpszProxyBypass != nullptr) p.ausnahmen = Ausnahmen(windows::Schmal(einstellung.lpszProxyBypass));
    if (!p.adresse.empty()) proxy = std::move(p);
  }
  // WinHTTP leaves these strings to the caller to free, the unused script address included.
  for (wchar_t* text : {einstellung.lpszProxy, einstellung.lpszProxyBypass, einstellung.lpszAutoConfigUrl})
    if (text != nullptr) GlobalFree(text);
  return proxy;
}

bool NutztSystemzertifikate() noexcept { return true; }

}  // namespace velmar::netz
