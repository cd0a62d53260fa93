/*
 * Loads a link file through the shell's own COM objects and copies its fields out as UTF-8.
 * LiesMitDerShell creates an IShellLinkW, asks the same object for IPersistFile to load the file,
 * then queries field by field. Failing to create or load throws, while a field that cannot be read
 * just stays empty.
 */
#include "Testhilfe/Shellleser.h"

#include <windows.h>
#include <objbase.h>
#include <shlobj.h>
#include <shobjidl.h>

#include <stdexcept>

#include "Plattform/Pfadtext.h"

namespace velmar::test {

namespace {

// COM for the test's thread, released at the end.
class Com {
 public:
  // Only a successful CoInitializeEx may be paired with CoUninitialize. S_FALSE, for a thread
  // already initialised, counts as success and needs its pair too.
  Com() : bereit_(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) {}
  ~Com() {
    if (bereit_) CoUninitialize();
  }
  Com(const Com&) = delete;
  Com& operator=(const Com&) = delete;

 private:
  bool bereit_;
};

// Owns one reference and releases it at the end. Adresse is for a call that fills the pointer, and
// only while it is empty: filling it again would lose the first reference.
template <typename T>
class ComZeiger {
 public:
  ComZeiger() = default;
  ~ComZeiger() {
    if (p_ != nullptr) p_->Release();
  }
  ComZeiger(const ComZeiger&) = delete;
  ComZeiger& operator=(const ComZeiger&) = delete;
  T** Adresse() { return &p_; }
  T* operator->() const { return p_; }

 private:
  T* p_ = nullptr;
};

std::string Utf8(const wchar_t* text) { return dateien::Utf8(std::filesystem::path(text)); }

}  // namespace

GelesenerLink LiesMitDerShell(const std::filesystem::path& datei) {
  // Declared before the pointers and so destroyed after them: the interfaces must be released
  // before COM is shut down.
  Com com;
  ComZeiger<IShellLinkW> link;
  if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                              reinterpret_cast<void**>(link.Adresse()))))
    throw std::runtime_error("kein IShellLinkW");
  ComZeiger<IPersistFile> speicher;
  if (FAILED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(speicher.Adresse()))) ||
      FAILED(speicher->Load(datei.c_str(), STGM_READ)))
    throw std::runtime_error("Link nicht zu laden: " + dateien::Utf8(datei));
  GelesenerLink gelesen;
  // One buffer serves all the fields; INFOTIPSIZE is larger than MAX_PATH, so it fits both limits.
  wchar_t text[INFOTIPSIZE] = {};
  int symbolnummer = -1;
  // SLGP_RAWPATH gives the path as stored, with environment variables such as %WINDIR% not
  // expanded.
  if (SUCCEEDED(link->GetPath(text, MAX_PATH, nullptr, SLGP_RAWPATH))) gelesen.ziel = Utf8(text);
  // Emptied before each query, so that no text of the previous field can show up in the next.
  text[0] = L'\0';
  if (SUCCEEDED(link->GetArguments(text, INFOTIPSIZE))) gelesen.argumente = Utf8(text);
  text[0] = L'\0';
  if (SUCCEEDED(link->GetWorkingDirectory(text, MAX_PATH))) gelesen.arbeitsordner = Utf8(text);
  text[0] = L'\0';
  if (SUCCEEDED(link->GetIconLocation(text, MAX_PATH, &symbolnummer))) gelesen.symbol = Utf8(text);
  // Index 0 is left out: "a.exe" with 0 stays "a.exe", with 3 it becomes "a.exe,3".
  if (symbolnummer != 0 && !gelesen.symbol.empty()) gelesen.symbol += "," + std::to_string(symbolnummer);
  text[0] = L'\0';
  if (SUCCEEDED(link->GetDescription(text, INFOTIPSIZE))) gelesen.beschreibung = Utf8(text);
  return gelesen;
}

}  // namespace velmar::test
