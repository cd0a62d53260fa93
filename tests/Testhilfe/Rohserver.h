// A tiny HTTP peer on 127.0.0.1 for the faults a real web server will not make:
// a body that stalls, trickles, ends short, or a header that never comes. The
// test scripts each connection; connections are served one after the other on
// the server's own thread.
//
//   Rohserver server([](Rohverbindung& v) {
//     v.LiesAnfrage();
//     v.Sende("HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nabc");  // and close: short
//   });
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <stop_token>
#include <string>
#include <string_view>
#include <thread>

#include "Testhilfe/Sockel.h"

namespace velmar::test {

class Rohverbindung {
 public:
  Rohverbindung(const Sockel& sockel, std::stop_token stop) : sockel_(sockel), stop_(std::move(stop)) {}

  // Reads the request head up to its blank line; returns it ("" when the peer left).
  std::string LiesAnfrage();
  // Sends all bytes; false when the peer is gone or the server stops.
  bool Sende(std::string_view daten);
  // Pauses; ends early when the server stops. False then.
  bool Warte(std::chrono::milliseconds dauer);
  // Waits until the peer closes the connection (what it sends meanwhile is
  // dropped); false when the server stops or `hoechstens` passes first.
  bool WarteAufSchluss(std::chrono::milliseconds hoechstens = std::chrono::seconds(10));
  // Connects to `port` on 127.0.0.1, sends `zusage` to the peer and then passes
  // bytes both ways until one side closes or the server stops; after `hoechstens`
  // bytes from `port` to the peer it closes (a connection that breaks), and adds
  // the bytes it passed that way to `*zurueck`. False, with nothing sent, when the
  // port does not answer.
  bool Leite(int port, std::string_view zusage, std::uint64_t hoechstens = UINT64_MAX,
             std::uint64_t* zurueck = nullptr);

 private:
  const Sockel& sockel_;
  std::stop_token stop_;
};

class Rohserver {
 public:
  using Behandlung = std::function<void(Rohverbindung&)>;

  explicit Rohserver(Behandlung behandlung);
  // Stops accepting, ends a running script's waits and joins the thread.
  ~Rohserver();
  Rohserver(const Rohserver&) = delete;
  Rohserver& operator=(const Rohserver&) = delete;

  int Port() const { return port_; }
  // "http://127.0.0.1:{port}{pfad}"
  std::string Adresse(std::string_view pfad = "/") const;
  // Connections accepted so far.
  int Verbindungen() const { return verbindungen_.load(); }

 private:
  void Lauf(std::stop_token stop);

  Behandlung behandlung_;
  Sockel lauscher_;
  int port_ = 0;
  std::atomic<int> verbindungen_{0};
  std::jthread faden_;
};

}  // namespace velmar::test
