// The product the supervision tests run (tests/Testprodukt): what it does is chosen
// by its arguments, listed at the top of its source. Beside it lie the other small
// programs of the tests.
#pragma once

#include <filesystem>
#include <string_view>

namespace velmar::test {

// $VELMAR_BAU/tests/{name} (".exe" on Windows). std::runtime_error without VELMAR_BAU.
std::filesystem::path Testprogramm(std::string_view name);
// Testprogramm("testprodukt").
std::filesystem::path Testprodukt();

}  // namespace velmar::test
