/*
 * Offers neither a mounted disk nor a size limit: null and the empty list tell a test to do
 * without.
 */
#include "Testhilfe/Datentraeger.h"

namespace velmar::test {

std::unique_ptr<KleinerDatentraeger> KleinerDatentraeger::Neu(const std::filesystem::path&, std::uint64_t) {
  return nullptr;
}

KleinerDatentraeger::~KleinerDatentraeger() = default;

void KleinerDatentraeger::LassFrei(std::uint64_t) {}

std::vector<std::string> MitDateigrenze(std::uint64_t, const std::filesystem::path&, std::vector<std::string>) {
  return {};
}

}  // namespace velmar::test
