// The progress display of the running system: the installer window where there is
// a desktop to show it on, else the terminal display. Outside both there is no one
// to show anything to: the quiet display shows nothing and lets the product start
// at the end.
#pragma once

#include <filesystem>
#include <memory>

#include "Starter/Anzeige/IStarteranzeige.h"

namespace velmar::starter {

class Starteranzeige {
 public:
  // The installer window (Aufgabenfenster) where the system has one, else the terminal display when the error
  // stream is a terminal, else the quiet one.
  // `desktop`: the user's desktop folder, for the words of the finished text.
  static std::unique_ptr<IStarteranzeige> Neu(const std::filesystem::path& desktop);
  // The terminal display when the error stream is a terminal, else none.
  static std::unique_ptr<IStarteranzeige> ImTerminal(const std::filesystem::path& desktop);
  // True once the installer window's display has gone (the X server ended): the
  // window then counts as closed by the user.
  static bool AnzeigeWeg();
};

// Shows nothing; the product is started at the end, an error is not shown.
class Stilleanzeige final : public IStarteranzeige {
 public:
  void Zeige(const std::string&, const std::filesystem::path&, std::stop_source&) override {}
  void Report(const Installationsschritt&) override {}
  bool Fertig(const Installationsangaben&) override { return true; }
  bool Fehler(const std::string&, const std::string&, const std::filesystem::path&) override { return false; }
};

}  // namespace velmar::starter
