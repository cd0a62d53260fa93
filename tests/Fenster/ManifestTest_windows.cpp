// The task dialog needs the Common Controls of version 6, which only the
// application manifest in the program's resources brings.
#include <windows.h>

#include <gtest/gtest.h>

#include <cwctype>
#include <filesystem>
#include <string>

namespace velmar::starter {
namespace {

TEST(Aufgabenfenster, ManifestBringtCommonControls6) {
  // Wine's comctl32 exports the task dialog either way; the side-by-side assembly
  // of version 6 is loaded only through the manifest in this program's resources.
  HMODULE bibliothek = LoadLibraryW(L"comctl32.dll");
  ASSERT_NE(bibliothek, nullptr);
  wchar_t pfad[MAX_PATH] = {};
  GetModuleFileNameW(bibliothek, pfad, MAX_PATH);
  std::wstring klein(pfad);
  for (wchar_t& c : klein) c = static_cast<wchar_t>(std::towlower(c));
  EXPECT_NE(klein.find(L"\\winsxs\\"), std::wstring::npos) << "comctl32 aus " << std::filesystem::path(pfad).string();
  EXPECT_NE(klein.find(L"common-controls"), std::wstring::npos);
}

}  // namespace
}  // namespace velmar::starter
