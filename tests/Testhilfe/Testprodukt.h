// The product the supervision tests run (tests/Testprodukt): what it does is chosen
// by its arguments, listed at the top of its source.
#pragma once

#include <filesystem>

namespace velmar::test {

// $VELMAR_BAU/tests/testprodukt (".exe" on Windows). std::runtime_error without VELMAR_BAU.
std::filesystem::path Testprodukt();

}  // namespace velmar::test
