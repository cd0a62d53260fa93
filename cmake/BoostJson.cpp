// Boost.JSON compiled into the Windows build: the one translation unit that
// holds the library's own source.
#include <boost/json/src.hpp>
