// An open folder in which an extraction creates its files, folders and links by
// relative path. Every step goes through an open descriptor of the folder above it:
// a path component that is a symbolic link (or a file) is never followed, and a file,
// link or hard link is created only where nothing of that name exists yet. So nothing
// can be created outside the folder, and nothing that is there can be overwritten,
// whatever names an archive holds.
//
// Paths are given as their segments; a segment that is empty, ".", ".." or holds "/"
// is a programming error (Fehlerart::Argument): the caller decides which names are
// acceptable before it gets here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Plattform/Deskriptor.h"

namespace velmar::dateien {

using Teilpfad = std::vector<std::string>;

class Ordner {
 public:
  // A file the folder has just created, open for writing.
  class NeueDatei {
   public:
    // All bytes, taking partial writes as they come.
    void Schreibe(const char* daten, std::size_t anzahl);
    // Closes it and reports a failure that the system reports only now.
    void Schliesse();

   private:
    friend class Ordner;
    NeueDatei(Deskriptor d, std::string anzeige) : d_(std::move(d)), anzeige_(std::move(anzeige)) {}
    Deskriptor d_;
    std::string anzeige_;
  };

  // Opens an existing folder (input/output error when it is missing or not a folder).
  static Ordner Oeffne(const std::filesystem::path& pfad);

  // Creates the folder and the folders above it where missing. A folder the call creates
  // itself gets `modus` (the permission bits, reduced by the process's umask); an existing
  // one stays as it is. Permission bits beyond 0777 are never set.
  void ErstelleOrdner(const Teilpfad& pfad, std::uint32_t modus = 0777);
  // Creates a new regular file (folders above it as needed) and opens it for writing.
  // Fails when anything of that name exists, a link included.
  NeueDatei ErstelleDatei(const Teilpfad& pfad, std::uint32_t modus = 0666);
  // Creates a symbolic link holding `ziel` as it is; whether the target is acceptable is
  // the caller's decision.
  void ErstelleLink(const Teilpfad& pfad, std::string_view ziel);
  // Gives the existing file `vorhanden` (no component, and not the file itself, a link)
  // the second name `pfad`.
  void ErstelleHartlink(const Teilpfad& pfad, const Teilpfad& vorhanden);

  // The path inside the folder as text ("a/b/c"), for messages and bookkeeping.
  static std::string Text(const Teilpfad& pfad);
  // Whether the system takes `teil` as one segment: not empty, not "." or "..", and
  // free of NUL and of what the system reads as a separator or more than a name ("/";
  // on Windows also "\" and the stream separator ":").
  static bool NameMoeglich(std::string_view teil);

 private:
  Ordner(Deskriptor wurzel, std::filesystem::path ort);
  // The open folder above the last segment; `anlegen`: missing folders are created.
  const Deskriptor& Oberordner(const Teilpfad& pfad, bool anlegen);
  std::string Anzeige(const Teilpfad& pfad) const;
  [[noreturn]] void Wirf(int fehler, std::string_view taetigkeit, const Teilpfad& pfad) const;

  Deskriptor wurzel_;
  std::filesystem::path ort_;
  // Archives list the files of one folder one after the other: the last folder stays open.
  Teilpfad letzterPfad_;
  Deskriptor letzter_;
};

}  // namespace velmar::dateien
