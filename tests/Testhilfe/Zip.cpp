/*
 * Builds ZIP archives for tests, with python3's zipfile or with libzip, and lays foreign bytes
 * around a finished one. BaueZip packs its members into one binary list, writes that and Skript
 * beside the target, and runs python3 on the two; Zahl and Skript must therefore agree on field
 * order and widths. Umrahme hands Rahmenskript an existing archive and the kind of framing by
 * name. BaueZipOhneWirt starts no other program. Failures reach the caller as exceptions.
 */
#include "Testhilfe/Zip.h"

#include <zip.h>

#include <fstream>
#include <stdexcept>

#include "Plattform/Pfadtext.h"
#include "Testhilfe/Befehl.h"

namespace velmar::test {

namespace {

// Reads the member list from a binary file beside the archive: per member the
// name length (4 bytes), name, content length (8 bytes), content, zero count
// (8 bytes) and method (1 byte), all big-endian.
constexpr const char* Skript = R"(
import struct, sys, zipfile
ziel, liste = sys.argv[1], sys.argv[2]
with open(liste, 'rb') as ein, zipfile.ZipFile(ziel, 'w') as zf:
    daten = ein.read()
    i = 0
    while i < len(daten):
        (n,) = struct.unpack('>I', daten[i:i+4]); i += 4
        name = daten[i:i+n].decode('utf-8'); i += n
        (m,) = struct.unpack('>Q', daten[i:i+8]); i += 8
        inhalt = daten[i:i+m]; i += m
        (nullen,) = struct.unpack('>Q', daten[i:i+8]); i += 8
        gepackt = daten[i] == 1; i += 1
        info = zipfile.ZipInfo(name, date_time=(2024, 1, 1, 0, 0, 0))
        info.compress_type = zipfile.ZIP_DEFLATED if gepackt else zipfile.ZIP_STORED
        info.external_attr = (0o40755 << 16) | 0x10 if name.endswith('/') else 0o100644 << 16
        with zf.open(info, 'w', force_zip64=(nullen > 2**31)) as aus:
            aus.write(inhalt)
            stueck = bytes(1 << 20)
            while nullen > 0:
                k = min(nullen, len(stueck))
                aus.write(stueck[:k])
                nullen -= k
)";

// The kinds with bytes in front write the members anew behind them, which moves the offsets along;
// the others copy the archive and then append to it or set its comment. Source and target must be
// different files, since the target is emptied or copied onto.
constexpr const char* Rahmenskript = R"(
import io, os, shutil, sys, tarfile, zipfile
quelle, ziel, art = sys.argv[1], sys.argv[2], sys.argv[3]
boese = b'#!/bin/sh\necho boese\n'
def neu_geschrieben(vorn):
    with open(ziel, 'wb') as f:
        f.write(vorn)
    # 'a' on a file that is no archive appends one, with offsets from the file's start.
    with zipfile.ZipFile(quelle) as a, zipfile.ZipFile(ziel, 'a') as b:
        for info in a.infolist():
            b.writestr(info, a.read(info))
if art == 'TarGzDavor':
    roh = io.BytesIO()
    with tarfile.open(fileobj=roh, mode='w:gz') as t:
        info = tarfile.TarInfo('studio'); info.size = len(boese); info.mode = 0o755
        t.addfile(info, io.BytesIO(boese))
    neu_geschrieben(roh.getvalue())
elif art == 'ZufallDavor':
    neu_geschrieben(os.urandom(777))
elif art == 'DatenDanach':
    shutil.copyfile(quelle, ziel)
    with open(ziel, 'ab') as f:
        f.write(os.urandom(333))
elif art == 'ZipImKommentar':
    innen = io.BytesIO()
    with zipfile.ZipFile(innen, 'w') as z:
        z.writestr('studio', boese)
    shutil.copyfile(quelle, ziel)
    with zipfile.ZipFile(ziel, 'a') as z:
        z.comment = innen.getvalue()
else:
    sys.exit('unbekannte Umrahmung ' + art)
)";

// Highest byte first, as '>I' and '>Q' in Skript expect: 300 in 4 bytes becomes 00 00 01 2C.
void Zahl(std::string& aus, std::uint64_t wert, int bytes) {
  for (int i = bytes - 1; i >= 0; --i) aus += static_cast<char>((wert >> (8 * i)) & 0xFF);
}

}  // namespace

// A name given twice gives two members, as zipfile merely warns about it.
void BaueZip(const std::filesystem::path& ziel, const std::vector<Zipeintrag>& eintraege) {
  std::string liste;
  for (const auto& e : eintraege) {
    Zahl(liste, e.name.size(), 4);
    liste += e.name;
    Zahl(liste, e.inhalt.size(), 8);
    liste += e.inhalt;
    Zahl(liste, e.nullen, 8);
    // Appended as a single char, so the zero byte counts too; Skript compares it with 1.
    liste += e.gepackt ? '\1' : '\0';
  }
  std::filesystem::path listenDatei = ziel.string() + ".liste";
  std::filesystem::path skriptDatei = ziel.string() + ".py";
  {
    // The block ends before python3 starts, so that both streams are closed and their buffers
    // written out.
    std::ofstream aus(listenDatei, std::ios::binary);
    aus.write(liste.data(), static_cast<std::streamsize>(liste.size()));
    std::ofstream skript(skriptDatei, std::ios::binary);
    skript << Skript;
    if (!aus || !skript) throw std::runtime_error("cannot write beside " + ziel.string());
  }
  Befehlsausgabe ausgabe = Fuehre({"python3", skriptDatei.string(), ziel.string(), listenDatei.string()});
  // Both helper files go before the exit code is looked at, so that a failing script does not
  // leave them beside the archive.
  std::filesystem::remove(listenDatei);
  std::filesystem::remove(skriptDatei);
  if (ausgabe.code != 0) throw std::runtime_error("python3 zipfile: " + ausgabe.text);
}

void Umrahme(const std::filesystem::path& zip, const std::filesystem::path& ziel, Umrahmung art) {
  // These names are the ones Rahmenskript compares with; a new kind needs a branch in both places,
  // as the last one here takes whatever is left.
  const char* name = art == Umrahmung::TarGzDavor    ? "TarGzDavor"
                     : art == Umrahmung::ZufallDavor ? "ZufallDavor"
                     : art == Umrahmung::DatenDanach ? "DatenDanach"
                                                     : "ZipImKommentar";
  FuehreOderWirf({"python3", "-c", Rahmenskript, zip.string(), ziel.string(), name});
}

void BaueZipOhneWirt(const std::filesystem::path& ziel, const std::vector<std::string>& namen) {
  int code = 0;
  zip_t* archiv = zip_open(dateien::Utf8(ziel).c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
  if (archiv == nullptr) throw std::runtime_error("zip_open");
  for (const std::string& name : namen) {
    // The member's content is the bytes of its own name. The 0 leaves the buffer with the caller:
    // libzip reads it in zip_close, so `namen` must live until then.
    zip_source_t* quelle = zip_source_buffer(archiv, name.data(), name.size(), 0);
    if (quelle == nullptr || zip_file_add(archiv, name.c_str(), quelle, ZIP_FL_ENC_UTF_8) < 0) {
      // The archive owns the source only after a successful add. Without ZIP_FL_OVERWRITE, a name
      // given twice ends here.
      zip_source_free(quelle);
      zip_discard(archiv);
      throw std::runtime_error("zip_file_add");
    }
  }
  if (zip_close(archiv) != 0) {
    // A failed zip_close leaves the archive open, so it still has to be released.
    zip_discard(archiv);
    throw std::runtime_error("zip_close");
  }
}

}  // namespace velmar::test
