// The progress display of an installation in a terminal: one progress line redrawn
// in place, at most ten times a second, with sizes, percentage and speed while a
// version downloads; at the end the finished or error text without link markup.
// Cancelling is the terminal's interrupt key, which cancels the whole process.
//
// Report only hands the newest step to a drawing thread of the display's own, so
// a terminal that is slow or stopped (Ctrl+S) never holds up the installation,
// whichever threads report at once.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <thread>

#include "Starter/Anzeige/Anzeigetexte.h"
#include "Starter/Anzeige/IStarteranzeige.h"
#include "Starter/Anzeige/Terminalzeile.h"

namespace velmar::starter {

class Terminalanzeige final : public IStarteranzeige {
 public:
  using Uhr = std::chrono::steady_clock;
  // The least time between two redraws.
  static constexpr std::chrono::milliseconds Abstand{100};

  // `desktop`: the user's desktop folder, for the words of the finished text.
  Terminalanzeige(Terminalzeile& zeile, std::filesystem::path desktop);
  ~Terminalanzeige() override;
  Terminalanzeige(const Terminalanzeige&) = delete;
  Terminalanzeige& operator=(const Terminalanzeige&) = delete;

  // Names the product and its target, and starts drawing. When `abbruch` is
  // signalled (the terminal's interrupt key), the progress line stays as drawn and
  // ends with its row.
  void Zeige(const std::string& anzeigename, const std::filesystem::path& ziel, std::stop_source& abbruch) override;
  void Report(const Installationsschritt& schritt) override;
  // Writes the finished text and the details; true: the product is started now.
  bool Fertig(const Installationsangaben& angaben) override;
  bool Fehler(const std::string& anzeigename, const std::string& text,
              const std::filesystem::path& protokoll) override;

  // The progress line of a step: its step text (with sizes and percentage when it
  // has a total), the bytes done when it has none, and the speed when it is known,
  // with the time left when the total is known too.
  static std::string Zeile(const Installationsschritt& schritt, std::optional<std::int64_t> bytesProSekunde);
  // The version a "Lädt Fassung {fassung} …" step downloads; nothing for other steps.
  static std::optional<std::string> LadendeFassung(const std::string& text);

 private:
  // The bytes of a step so far, and since when, for its speed.
  struct Messung {
    std::string text;
    Uhr::time_point anfang;
    std::int64_t bytes = 0;
  };

  void Zeichne(std::stop_token halt);
  // The step with the bytes of its download so far, while its package grows in
  // the target folder and the step itself knows no size.
  Installationsschritt MitDownload(Installationsschritt schritt) const;
  std::optional<std::int64_t> Geschwindigkeit(const Installationsschritt& schritt, Uhr::time_point jetzt);
  void Halte();

  Terminalzeile& zeile_;
  Anzeigetexte texte_;
  std::filesystem::path ziel_;

  std::mutex mutex_;
  std::condition_variable_any neu_;
  std::optional<Installationsschritt> schritt_;  // the newest step not drawn yet
  Installationsschritt letzter_;                 // the step drawn last
  std::optional<Messung> messung_;
  std::jthread zeichner_;
  // Last, so that it goes first: it uses the members above.
  std::optional<std::stop_callback<std::function<void()>>> abgebrochen_;
};

}  // namespace velmar::starter
