#include "Global.Aktualisierung/Ablage/Standsperre.h"

#include <map>
#include <memory>

namespace velmar::aktualisierung {

namespace {

// One mutex per store root folder, for the life of the process (a launcher knows a
// handful of products).
std::mutex& SperreFuer(const std::filesystem::path& ort) {
  static std::mutex verzeichnisSperre;
  static std::map<std::filesystem::path, std::unique_ptr<std::mutex>> sperren;
  std::lock_guard halt(verzeichnisSperre);
  std::unique_ptr<std::mutex>& sperre = sperren[ort.lexically_normal()];
  if (!sperre) sperre = std::make_unique<std::mutex>();
  return *sperre;
}

}  // namespace

Standsperre::Standsperre(const Ablage& ablage) : halt_(SperreFuer(ablage.Ort())) {}

StandZeiger Standsperre::Aendere(const Ablage& ablage, const Regel& regel) {
  Standsperre sperre(ablage);
  const StandZeiger alt = ablage.LiesStand();
  StandZeiger neu = regel(alt);
  if (neu != alt) ablage.SchreibeStand(neu);
  return neu;
}

}  // namespace velmar::aktualisierung
