#include "Bildschirm.h"
#include "Plattform/System.h"

#include <cstdlib>
#include <fstream>
#include <string>

namespace velmar::test {

std::string Bilderordner() {
  const char* bau = std::getenv("VELMAR_BAU");
  return std::string(bau != nullptr ? bau : "/tmp") + "/fensterbilder";
}

int Bildschirmfoto(const std::string& name) {
  const std::string bild = Bilderordner() + "/" + name + ".png";
  const std::string farben = bild + ".farben";
  // The host's ImageMagick: Wine's programs start host programs by their path.
  const auto code = Shell("mkdir -p '" + Bilderordner() + "' && import -window root '" + bild +
                          "' && identify -format %k '" + bild + "' > '" + farben + "'");
  if (!code || *code != 0) return 0;
  // The host path as this process opens it (Wine maps the host's root to Z:).
  // Under Wine the host's file is reached through drive Z:.
  std::ifstream ein((system::AufWindows ? "Z:" : "") + farben);
  int anzahl = 0;
  ein >> anzahl;
  return anzahl;
}

}  // namespace velmar::test
