#include "Testhilfe/Klemmlaufwerk.h"

namespace velmar::test {

// Windows mounts no file system served by a test process (a named pipe is no file of
// a folder, and Wine's drives are the host's).
struct Klemmlaufwerk::Zustand {};

std::unique_ptr<Klemmlaufwerk> Klemmlaufwerk::Neu(const std::filesystem::path&) { return nullptr; }
Klemmlaufwerk::Klemmlaufwerk(std::unique_ptr<Zustand> zustand) : zustand_(std::move(zustand)) {}
Klemmlaufwerk::~Klemmlaufwerk() = default;
std::filesystem::path Klemmlaufwerk::Lege(const std::string&, std::string) { return {}; }
std::string Klemmlaufwerk::Verlege(const std::filesystem::path&, std::optional<std::uint64_t>) { return {}; }
void Klemmlaufwerk::Klemme(const std::string&, std::uint64_t) {}
void Klemmlaufwerk::StoereEinmal(const std::string&, std::uint64_t, bool) {}
bool Klemmlaufwerk::WarteAufGehaltenes() { return false; }
void Klemmlaufwerk::Loese() {}
std::uint64_t Klemmlaufwerk::Geliefert(const std::string&) const { return 0; }

}  // namespace velmar::test
