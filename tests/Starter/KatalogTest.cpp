/*
 * Pins the built-in catalogue and the ways an entry is found in it. An exact lookup takes the
 * product name, while two others read the product from the name of the running program, once for
 * the download and once for the installer copy. All of them hand out pointers into the one list,
 * and null means no match. The name lookups are checked with tables of paths in both Windows and
 * Unix form.
 */
#include "Starter/Katalog.h"

#include <gtest/gtest.h>

#include <string>

#include "Bauwerte.h"

namespace velmar::starter {
namespace {

TEST(Katalog, StudioIstDerEinzigeEintrag) {
  // Stops on an empty list, because front() below would then be undefined.
  ASSERT_EQ(Katalog::Alle().size(), 1u);
  const Katalogeintrag& studio = Katalog::Alle().front();
  EXPECT_EQ(studio.Produkt, "studio");
  EXPECT_EQ(studio.Anzeigename, "Velmar Studio");
  EXPECT_EQ(studio.Hauptprogramm, "Velmar.Studio.App");
  EXPECT_TRUE(studio.Quelle.starts_with("https://")) << studio.Quelle;
  EXPECT_TRUE(studio.Quelle.ends_with("/starter/")) << studio.Quelle;
  EXPECT_EQ(studio.Pflicht, (std::vector<std::string>{"Velmar.Studio.App", "host/Velmar.Studio.Host"}));
  EXPECT_EQ(studio.Installer, "velmar-studio-installer");
  EXPECT_EQ(studio.Kennung, std::string(bauwerte::Kennung) + ".studio");
  EXPECT_EQ(studio.Schemata, (std::vector<std::string>{"velmar-studio"}));
  const std::string kennung = bauwerte::Kennung;
  // Compares whole entries in order, so a new, changed or moved file type has to be entered here
  // as well.
  EXPECT_EQ(studio.Dateitypen,
            (std::vector<Dateityp>{
                {"sln", "Projektmappe", "application/x-ms-sln", "com.microsoft.sln", false, false},
                {"slnx", "Projektmappe (XML)", "application/x-ms-slnx", "com.microsoft.slnx", true, false},
                {"csproj", "C#-Projekt", "application/x-ms-csproj", "com.microsoft.csproj", true, false},
                {"vxaml", "VXAML-Ansicht", "application/x-velmar-vxaml", kennung + ".vxaml", true, true},
            }));
}

TEST(Katalog, FindeVergleichtGenau) {
  // Compares addresses: the lookup returns the catalogue's own entry and not a copy.
  EXPECT_EQ(Katalog::Finde("studio"), &Katalog::Alle().front());
  // Neither letter case, nor spaces, nor a mere beginning is forgiven, unlike letter case in the
  // program names below.
  for (const char* name : {"Studio", " studio", "studio ", "STUDIO", "", "studi"})
    EXPECT_EQ(Katalog::Finde(name), nullptr) << '"' << name << '"';
}

TEST(Katalog, AusProgrammname) {
  const Katalogeintrag* studio = Katalog::Finde("studio");
  struct Fall {
    const char* pfad;
    const Katalogeintrag* erwartet;
  };
  // Folder, last extension and a copy number at the end are dropped, then letter case is ignored:
  // "velmar-studio (3).exe" leaves "velmar-studio". A number in front is not dropped.
  for (const Fall& fall : {
           Fall{"/home/u/Downloads/velmar-studio.exe", studio},
           Fall{"/tmp/VELMAR-Studio.EXE", studio},
           Fall{"velmar-studio (3).exe", studio},
           Fall{"velmar-studio (2)", studio},
           Fall{"/opt/velmar-studio", studio},
           Fall{"C:\\Users\\u\\Downloads\\velmar-studio (2).exe", studio},
           Fall{"velmar-studio.tar.gz", nullptr},  // only the last extension goes: "velmar-studio.tar"
           Fall{"/tmp/velmar-studio-installer.exe", nullptr},
           Fall{"/tmp/velmar.exe", nullptr},
           Fall{"/tmp/velmar-.exe", nullptr},
           Fall{"/tmp/(1) velmar-studio.exe", nullptr},
           Fall{"/tmp/ (1)velmar-studio.exe", nullptr},
           Fall{"/tmp/velmar_studio.exe", nullptr},
           Fall{"/home/velmar-studio/velmar.exe", nullptr},  // the folder does not count
           Fall{"C:\\velmar-studio\\velmar", nullptr},
           Fall{"", nullptr},
       })
    EXPECT_EQ(Katalog::AusProgrammname(fall.pfad), fall.erwartet) << fall.pfad;
}

// The installer copy that the uninstall entry's "Change" runs.
TEST(Katalog, AusInstaller) {
  const Katalogeintrag* studio = Katalog::Finde("studio");
  struct Fall {
    const char* pfad;
    const Katalogeintrag* erwartet;
  };
  // Here a copy number is not accepted: "velmar-studio-installer (2).exe" gives null, while the
  // plain name matches in any letter case.
  for (const Fall& fall : {
           Fall{"C:\\Users\\u\\AppData\\Local\\Velmar\\installer\\velmar-studio-installer.exe", studio},
           Fall{"/home/u/.local/share/velmar/installer/velmar-studio-installer", studio},
           Fall{"VELMAR-Studio-Installer.EXE", studio},
           Fall{"velmar-studio.exe", nullptr},
           Fall{"velmar-studio-installer (2).exe", nullptr},
           Fall{"/velmar-studio-installer/velmar.exe", nullptr},
           Fall{"", nullptr},
       })
    EXPECT_EQ(Katalog::AusInstaller(fall.pfad), fall.erwartet) << fall.pfad;
}

}  // namespace
}  // namespace velmar::starter
