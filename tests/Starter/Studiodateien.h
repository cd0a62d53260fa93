// What an install of the catalog's "studio" writes for a Linux desktop, as the
// desktop's readers get it: the entry in the applications menu (and on the
// desktop) and the MIME package of its file types, byte for byte.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace velmar::test {

// The desktop entry naming the installed launcher and the icon taken over from the version.
inline std::string StudioDesktopeintrag(const std::filesystem::path& starter, const std::filesystem::path& symbol) {
  return "[Desktop Entry]\n"
         "Type=Application\n"
         "Version=1.5\n"
         "Name=Velmar Studio\n"
         "Exec=\"" + starter.string() + "\" --starte studio -- %U\n"
         "Icon=" + symbol.string() + "\n"
         "Terminal=false\n"
         "Categories=Development;Office;\n"
         "StartupWMClass=de.velmar.studio\n"
         "MimeType=application/x-ms-sln;application/x-ms-slnx;application/x-ms-csproj;application/x-velmar-vxaml;"
         "x-scheme-handler/velmar-studio;\n";
}

// "velmar-studio.xml" below "mime/packages" of the data folder.
inline constexpr std::string_view StudioMimePaket =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n"
    "  <mime-type type=\"application/x-ms-sln\">\n"
    "    <comment>Projektmappe</comment>\n"
    "    <sub-class-of type=\"text/plain\"/>\n"
    "    <glob pattern=\"*.sln\"/>\n"
    "  </mime-type>\n"
    "  <mime-type type=\"application/x-ms-slnx\">\n"
    "    <comment>Projektmappe (XML)</comment>\n"
    "    <sub-class-of type=\"application/xml\"/>\n"
    "    <glob pattern=\"*.slnx\"/>\n"
    "  </mime-type>\n"
    "  <mime-type type=\"application/x-ms-csproj\">\n"
    "    <comment>C#-Projekt</comment>\n"
    "    <sub-class-of type=\"application/xml\"/>\n"
    "    <glob pattern=\"*.csproj\"/>\n"
    "  </mime-type>\n"
    "  <mime-type type=\"application/x-velmar-vxaml\">\n"
    "    <comment>VXAML-Ansicht</comment>\n"
    "    <sub-class-of type=\"application/xml\"/>\n"
    "    <glob pattern=\"*.vxaml\"/>\n"
    "  </mime-type>\n"
    "</mime-info>\n";

}  // namespace velmar::test
