// The kind of the error a call raises, for the file tests on every system.
#pragma once

#include <gtest/gtest.h>

#include <functional>

#include "Plattform/Fehler.h"

namespace velmar::test {

// The kind of the Fehler the call raises; a test failure (and Argument) when it raises none.
inline Fehlerart ArtDes(const std::function<void()>& aufruf) {
  try {
    aufruf();
  } catch (const Fehler& f) {
    return f.Art();
  }
  ADD_FAILURE() << "kein Fehler";
  return Fehlerart::Argument;
}

}  // namespace velmar::test
