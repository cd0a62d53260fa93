// A small tunnelling proxy on 127.0.0.1 for the tests of the user's proxy
// settings: answers "CONNECT host:port" with a tunnel to that port on 127.0.0.1
// and remembers each request line.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "Testhilfe/Rohserver.h"

namespace velmar::test {

class Tunnelproxy {
 public:
  Tunnelproxy();

  int Port() const { return server_.Port(); }
  // The request lines so far, e.g. "CONNECT localhost:8443 HTTP/1.1".
  std::vector<std::string> Anfragen() const;

 private:
  void Bediene(Rohverbindung& verbindung);

  mutable std::mutex schutz_;
  std::vector<std::string> anfragen_;
  Rohserver server_;  // last: its thread ends before the list goes
};

}  // namespace velmar::test
