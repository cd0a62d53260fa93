// The progress display of an installation: the install flow reports its steps to
// it and asks it, at the end, whether the product is to be started now.
#pragma once

#include <filesystem>
#include <stop_token>
#include <string>

#include "Starter/Anzeige/Installationsangaben.h"
#include "Starter/Anzeige/Installationsschritt.h"

namespace velmar::starter {

class IStarteranzeige {
 public:
  // Closes a display that is still open.
  virtual ~IStarteranzeige() = default;

  // Shows the display; when it returns, the display is up or has failed to appear.
  // The display cancels the installation through `abbruch`.
  virtual void Zeige(const std::string& anzeigename, const std::filesystem::path& ziel,
                     std::stop_source& abbruch) = 0;
  // Takes a step; may be called from any thread.
  virtual void Report(const Installationsschritt& schritt) = 0;
  // Shows the finished page; true when the product is to be started now.
  virtual bool Fertig(const Installationsangaben& angaben) = 0;
  // Shows an error; true when it was shown.
  virtual bool Fehler(const std::string& anzeigename, const std::string& text,
                      const std::filesystem::path& protokoll) = 0;

 protected:
  IStarteranzeige() = default;
  IStarteranzeige(const IStarteranzeige&) = default;
  IStarteranzeige& operator=(const IStarteranzeige&) = default;
};

}  // namespace velmar::starter
