// A TCP socket on 127.0.0.1 for the tests' own servers (Rohserver, the free ports
// of Nginx), closed with the object. The socket is not inherited by programs the
// test starts: a child holding a connection would keep it open past its end.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <stop_token>
#include <string_view>

namespace velmar::test {

class Sockel {
 public:
  // Listening on a free port of 127.0.0.1; std::runtime_error when the system refuses.
  static Sockel Lauscher();
  // Connected to the port of 127.0.0.1; nothing when nobody accepts there.
  static std::optional<Sockel> Verbinde(int port);

  Sockel(Sockel&& anderer) noexcept;
  Sockel& operator=(Sockel&& anderer) noexcept;
  ~Sockel();

  // The local port.
  int Port() const;
  // The next connection of a listening socket; nothing when there is none or it failed.
  std::optional<Sockel> Nimm() const;

  enum class Richtung { Lesen, Schreiben };
  // Waits until the socket can be read (or is at its end) or written, at most
  // `hoechstens`; a stop request ends the wait within a few milliseconds. False
  // when it is not ready then.
  bool Bereit(Richtung richtung, const std::stop_token& stop, std::chrono::milliseconds hoechstens) const;
  // Up to `laenge` bytes; 0 at the end, negative on an error.
  long Empfange(char* puffer, std::size_t laenge) const;
  // Some of the bytes; how many, negative when the peer is gone.
  long Sende(std::string_view daten) const;
  // Ends both directions, so that the peer sees the end even while a copy lives on.
  void Beende() const noexcept;

 private:
  explicit Sockel(std::intptr_t griff) : griff_(griff) {}
  void Schliesse() noexcept;

  std::intptr_t griff_ = -1;
};

}  // namespace velmar::test
