/*
 * Polls the window probe for a snapshot of the current page and builds the tests' waits and button
 * presses on it; closing by the close box goes straight to the probe, without a wait.
 */
#include "Fenstertreiber.h"

#include <algorithm>
#include <thread>

#include "Bildschirm.h"
#include "Plattform/System.h"
#include "Testhilfe/WarteBis.h"

namespace velmar::test {

using namespace std::chrono_literals;

std::optional<Seitenbild> WarteAufSeite(const std::function<bool(const Seitenbild&)>& passt,
                                        std::chrono::milliseconds frist) {
  std::optional<Seitenbild> seite;
  WarteBis(
      [&] {
        seite = fenster::probe::Lies();
        return seite && passt(*seite);
      },
      frist);
  // After a timeout `seite` still holds the last page read, which did not match; callers must get
  // none instead.
  if (seite && !passt(*seite)) seite.reset();
  return seite;
}

bool WarteAufZu(std::chrono::milliseconds frist) {
  return WarteBis([] { return !fenster::probe::Lies(); }, frist);
}

bool Druecke(int kennung) {
  // The click is sent only if the wait found the button, so a page change still under way is
  // waited out.
  return WarteAufSeite([&](const Seitenbild& s) { return HatKnopf(s, kennung); }) && fenster::probe::Klicke(kennung);
}

bool SchliesseFenster() { return fenster::probe::SchliesseFenster(); }

bool HatKnopf(const Seitenbild& seite, int kennung) {
  return std::find(seite.knoepfe.begin(), seite.knoepfe.end(), kennung) != seite.knoepfe.end();
}

bool Zeigt(const Seitenbild& seite, const std::string& teil) { return seite.text.find(teil) != std::string::npos; }

std::string Systemname() { return system::Systemteil() == "win" ? "windows" : "linux"; }

int Foto(const std::string& name) {
  int farben = 0;
  // The toolkit draws a moment after the page changed: until the screen shows more than a blank.
  WarteBis([&] { return (farben = Bildschirmfoto(Systemname() + "-" + name)) > 16; }, 10s);
  // On a timeout this is the last count, 16 or less, hence the callers' check for more than 16.
  return farben;
}

}  // namespace velmar::test
