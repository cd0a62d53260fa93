// What an operation answers that either succeeds or fails with a message for the
// user: none on success, the message on failure. The checks of outside data (a
// package, a manifest, a name) and the long steps built on them (intake, install,
// removal) judge this way rather than raise; velmar::Fehler stays for what the
// caller cannot go on from. A message may be empty and is still a failure. Call
// sites read
//
//   if (Fehlermeldung fehler = Pruefe(manifest)) return fehler;
//
// A value that may be absent (a version, a remembered source, a path) is no
// Fehlermeldung; it stays a std::optional.
#pragma once

#include <iosfwd>
#include <optional>
#include <string>
#include <utility>

namespace velmar {

class [[nodiscard]] Fehlermeldung {
 public:
  // Success.
  Fehlermeldung() noexcept = default;
  // Failure with this message.
  Fehlermeldung(std::string text) noexcept : text_(std::move(text)) {}
  Fehlermeldung(const char* text) : text_(std::string(text)) {}

  // Until the store's and the commands' own signatures say Fehlermeldung too, the
  // plain optional text they still pass crosses over in both directions.
  Fehlermeldung(std::optional<std::string> text) noexcept : text_(std::move(text)) {}
  operator std::optional<std::string>() const& { return text_; }
  operator std::optional<std::string>() && noexcept { return std::move(text_); }

  // True when it failed, so that `if (fehler)` asks what it asked of the message.
  explicit operator bool() const noexcept { return text_.has_value(); }
  bool Gut() const noexcept { return !text_.has_value(); }
  // The message; only when it failed.
  const std::string& Text() const& noexcept { return *text_; }
  std::string Text() && noexcept { return std::move(*text_); }

  friend bool operator==(const Fehlermeldung&, const Fehlermeldung&) = default;

 private:
  std::optional<std::string> text_;
};

// „{Text}“ on failure, "keine Fehlermeldung" on success: how a failed test shows it.
std::ostream& operator<<(std::ostream& aus, const Fehlermeldung& meldung);

}  // namespace velmar
