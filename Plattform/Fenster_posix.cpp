#include "Plattform/Fenster.h"
#include "Plattform/Fensterprobe.h"

#include <dlfcn.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace velmar::fenster {

namespace {

// The few GTK 3, GLib and GIO functions the window uses, declared here: the
// launcher has no build dependency on GTK, only on its run-time library.
using Zeiger = void*;
using Quellfunktion = int (*)(Zeiger);
using Rueckruf = void (*)();

struct Bibliothek {
  int (*gtk_init_check)(int*, char***);
  void (*gtk_main)();
  unsigned (*g_idle_add)(Quellfunktion, Zeiger);
  unsigned (*g_timeout_add)(unsigned, Quellfunktion, Zeiger);
  unsigned long (*g_signal_connect_data)(Zeiger, const char*, Rueckruf, Zeiger, Zeiger, int);
  char* (*g_markup_escape_text)(const char*, long);
  char* (*g_filename_to_uri)(const char*, const char*, Zeiger*);
  void (*g_free)(Zeiger);
  void (*g_error_free)(Zeiger);
  int (*g_app_info_launch_default_for_uri)(const char*, Zeiger, Zeiger*);
  Zeiger (*gtk_window_new)(int);
  void (*gtk_window_set_title)(Zeiger, const char*);
  void (*gtk_window_set_default_size)(Zeiger, int, int);
  void (*gtk_window_set_position)(Zeiger, int);
  void (*gtk_window_set_resizable)(Zeiger, int);
  void (*gtk_window_present)(Zeiger);
  void (*gtk_container_add)(Zeiger, Zeiger);
  void (*gtk_container_set_border_width)(Zeiger, unsigned);
  Zeiger (*gtk_box_new)(int, int);
  void (*gtk_box_pack_start)(Zeiger, Zeiger, int, int, unsigned);
  void (*gtk_box_pack_end)(Zeiger, Zeiger, int, int, unsigned);
  Zeiger (*gtk_label_new)(const char*);
  void (*gtk_label_set_markup)(Zeiger, const char*);
  void (*gtk_label_set_line_wrap)(Zeiger, int);
  void (*gtk_label_set_xalign)(Zeiger, float);
  void (*gtk_label_set_max_width_chars)(Zeiger, int);
  Zeiger (*gtk_image_new_from_icon_name)(const char*, int);
  Zeiger (*gtk_progress_bar_new)();
  void (*gtk_progress_bar_pulse)(Zeiger);
  void (*gtk_progress_bar_set_fraction)(Zeiger, double);
  Zeiger (*gtk_expander_new)(const char*);
  int (*gtk_expander_get_expanded)(Zeiger);
  void (*gtk_expander_set_label)(Zeiger, const char*);
  Zeiger (*gtk_button_new_with_label)(const char*);
  void (*gtk_widget_set_can_default)(Zeiger, int);
  void (*gtk_widget_grab_default)(Zeiger);
  void (*gtk_widget_grab_focus)(Zeiger);
  void (*gtk_widget_set_valign)(Zeiger, int);
  void (*gtk_widget_show_all)(Zeiger);
  void (*gtk_widget_destroy)(Zeiger);
  Zeiger (*gtk_bin_get_child)(Zeiger);
  // Only the window tests' probe uses these; a library without them still shows windows.
  const char* (*gtk_window_get_title)(Zeiger);
  const char* (*gtk_label_get_text)(Zeiger);
  double (*gtk_progress_bar_get_fraction)(Zeiger);
  void (*gtk_button_clicked)(Zeiger);
  void (*gtk_window_close)(Zeiger);
};

template <typename F>
bool Lade(void* modul, const char* name, F& ziel) {
  ziel = reinterpret_cast<F>(dlsym(modul, name));
  return ziel != nullptr;
}

#define VELMAR_LADE(name) ok = Lade(modul, #name, b.name) && ok

// GTK 3 from the system, loaded once; none when the library or one of its
// functions is missing.
const Bibliothek* LadeGtk() {
  void* modul = dlopen("libgtk-3.so.0", RTLD_NOW | RTLD_LOCAL);
  if (modul == nullptr) return nullptr;
  static Bibliothek b{};
  bool ok = true;
  VELMAR_LADE(gtk_init_check);
  VELMAR_LADE(gtk_main);
  VELMAR_LADE(g_idle_add);
  VELMAR_LADE(g_timeout_add);
  VELMAR_LADE(g_signal_connect_data);
  VELMAR_LADE(g_markup_escape_text);
  VELMAR_LADE(g_filename_to_uri);
  VELMAR_LADE(g_free);
  VELMAR_LADE(g_error_free);
  VELMAR_LADE(g_app_info_launch_default_for_uri);
  VELMAR_LADE(gtk_window_new);
  VELMAR_LADE(gtk_window_set_title);
  VELMAR_LADE(gtk_window_set_default_size);
  VELMAR_LADE(gtk_window_set_position);
  VELMAR_LADE(gtk_window_set_resizable);
  VELMAR_LADE(gtk_window_present);
  VELMAR_LADE(gtk_container_add);
  VELMAR_LADE(gtk_container_set_border_width);
  VELMAR_LADE(gtk_box_new);
  VELMAR_LADE(gtk_box_pack_start);
  VELMAR_LADE(gtk_box_pack_end);
  VELMAR_LADE(gtk_label_new);
  VELMAR_LADE(gtk_label_set_markup);
  VELMAR_LADE(gtk_label_set_line_wrap);
  VELMAR_LADE(gtk_label_set_xalign);
  VELMAR_LADE(gtk_label_set_max_width_chars);
  VELMAR_LADE(gtk_image_new_from_icon_name);
  VELMAR_LADE(gtk_progress_bar_new);
  VELMAR_LADE(gtk_progress_bar_pulse);
  VELMAR_LADE(gtk_progress_bar_set_fraction);
  VELMAR_LADE(gtk_expander_new);
  VELMAR_LADE(gtk_expander_get_expanded);
  VELMAR_LADE(gtk_expander_set_label);
  VELMAR_LADE(gtk_button_new_with_label);
  VELMAR_LADE(gtk_widget_set_can_default);
  VELMAR_LADE(gtk_widget_grab_default);
  VELMAR_LADE(gtk_widget_grab_focus);
  VELMAR_LADE(gtk_widget_set_valign);
  VELMAR_LADE(gtk_widget_show_all);
  VELMAR_LADE(gtk_widget_destroy);
  VELMAR_LADE(gtk_bin_get_child);
  if (!ok) return nullptr;
  Lade(modul, "gtk_window_get_title", b.gtk_window_get_title);
  Lade(modul, "gtk_label_get_text", b.gtk_label_get_text);
  Lade(modul, "gtk_progress_bar_get_fraction", b.gtk_progress_bar_get_fraction);
  Lade(modul, "gtk_button_clicked", b.gtk_button_clicked);
  Lade(modul, "gtk_window_close", b.gtk_window_close);
  return &b;
}

#undef VELMAR_LADE

constexpr int Fensterart = 0;       // GTK_WINDOW_TOPLEVEL
constexpr int Waagrecht = 0;        // GTK_ORIENTATION_HORIZONTAL
constexpr int Senkrecht = 1;        // GTK_ORIENTATION_VERTICAL
constexpr int Mitte = 1;            // GTK_WIN_POS_CENTER
constexpr int Dialoggroesse = 6;    // GTK_ICON_SIZE_DIALOG
constexpr int Oben = 1;             // GTK_ALIGN_START
constexpr int Pulstakt = 100;       // ms between two pulses of a running bar

std::atomic<bool> anzeigeWeg{false};
void MeldeAnzeigeWeg() noexcept;

// Xlib calls this when the connection to the X server breaks, and ends the process
// as soon as it returns (GTK's own handler ends it at once): no clean-up, no
// message, a temporary package left behind. Instead the windows count as closed, and
// the GTK thread stays here for the rest of the process; nothing else draws.
int AnzeigeVerloren(Zeiger) {
  anzeigeWeg.store(true);
  MeldeAnzeigeWeg();
  for (;;) ::pause();
}

// Takes over from GTK's handler of a lost X connection, where GTK runs on X11.
void FangeAnzeigeverlustAb() {
  void* x11 = dlopen("libX11.so.6", RTLD_NOW | RTLD_NOLOAD);
  if (x11 == nullptr) return;
  using Handler = int (*)(Zeiger);
  auto setze = reinterpret_cast<Handler (*)(Handler)>(dlsym(x11, "XSetIOErrorHandler"));
  if (setze != nullptr) setze(&AnzeigeVerloren);
  dlclose(x11);
}

// GTK belongs to the thread that initialised it: the first window starts the
// thread "Gtk", which runs the main loop for the rest of the process.
const Bibliothek* GtkDesProzesses() {
  static const Bibliothek* gtk = []() -> const Bibliothek* {
    const auto wayland = std::getenv("WAYLAND_DISPLAY");
    const auto x = std::getenv("DISPLAY");
    if ((wayland == nullptr || *wayland == '\0') && (x == nullptr || *x == '\0')) return nullptr;
    const Bibliothek* b = LadeGtk();
    if (b == nullptr) return nullptr;
    std::promise<bool> verbunden;
    auto ergebnis = verbunden.get_future();
    std::thread([b, &verbunden] {
      const bool ok = b->gtk_init_check(nullptr, nullptr) != 0;
      if (ok) FangeAnzeigeverlustAb();
      verbunden.set_value(ok);
      if (ok) b->gtk_main();
    }).detach();
    return ergebnis.get() ? b : nullptr;
  }();
  return gtk;
}

// Runs the work on the GTK thread; never waits for it.
void AufGtk(const Bibliothek* b, std::function<void()> arbeit) {
  auto* auftrag = new std::function<void()>(std::move(arbeit));
  b->g_idle_add(
      [](Zeiger daten) -> int {
        std::unique_ptr<std::function<void()>> a(static_cast<std::function<void()>*>(daten));
        (*a)();
        return 0;
      },
      auftrag);
}

// Runs the work on the GTK thread and waits for it, at most `frist`; false when
// it did not end in time (it still runs later, and must not rely on the caller).
bool AufGtkUndWarte(const Bibliothek* b, std::function<void()> arbeit, std::chrono::milliseconds frist) {
  // Without a display the GTK thread runs nothing any more.
  if (anzeigeWeg.load()) return false;
  auto fertig = std::make_shared<std::promise<void>>();
  auto ende = fertig->get_future();
  AufGtk(b, [arbeit = std::move(arbeit), fertig] {
    arbeit();
    fertig->set_value();
  });
  return ende.wait_for(frist) == std::future_status::ready;
}

// The text as Pango markup: hyperlinks <a href="...">...</a> kept as links, all
// else (and what is inside them) escaped, so that "&" or "<" in a path shows as it is.
std::string Auszeichnung(const Bibliothek* b, std::string_view text) {
  auto maskiert = [b](std::string_view teil) {
    char* m = b->g_markup_escape_text(teil.data(), static_cast<long>(teil.size()));
    std::string s(m);
    b->g_free(m);
    return s;
  };
  std::string aus;
  constexpr std::string_view Anfang = "<a href=\"", Zu = "\">", Ende = "</a>";
  for (;;) {
    const auto a = text.find(Anfang);
    const auto m = a == text.npos ? text.npos : text.find(Zu, a + Anfang.size());
    const auto e = m == text.npos ? text.npos : text.find(Ende, m + Zu.size());
    if (e == text.npos) return aus + maskiert(text);
    aus += maskiert(text.substr(0, a));
    aus += "<a href=\"" + maskiert(text.substr(a + Anfang.size(), m - a - Anfang.size())) + "\">";
    aus += maskiert(text.substr(m + Zu.size(), e - m - Zu.size())) + "</a>";
    text.remove_prefix(e + Ende.size());
  }
}

// The label of a button the system names.
std::string Knopftext(const Knopf& knopf) {
  if (knopf.kennung == Abbrechen) return "Abbrechen";
  if (knopf.kennung == Schliessen) return "Schließen";
  return knopf.text;
}

std::mutex neuesterMutex;
// The window shown last, for the window tests' probe.
std::weak_ptr<Zustand> neuester;

}  // namespace

// Lives as long as the window object or the GTK side needs it; its widgets are
// touched only on the GTK thread.
struct Zustand {
  const Bibliothek* b = nullptr;

  std::mutex rufMutex;
  Meldungen meldungen;
  bool verlassen = false;  // the owner has left: report to no one

  std::atomic<bool> offen{true};
  std::atomic<bool> geweckt{false};
  std::atomic<bool> stumm{false};  // closed by its owner: no button to report

  Zeiger fenster = nullptr;
  Zeiger anweisung = nullptr;
  Zeiger inhalt = nullptr;
  Zeiger einzelheiten = nullptr;
  Zeiger balken = nullptr;
  bool pulst = false;
  int seiten = 0;  // counts the pages shown
  std::shared_ptr<Zustand> selbst;  // keeps this alive while GTK holds pointers to it

  struct Knopfdaten {
    Zustand* zustand;
    int kennung;
    Zeiger schalter;
  };
  std::vector<std::unique_ptr<Knopfdaten>> knopfdaten;

  // The end: set when the window has gone, with the button that closed it.
  std::mutex mutex;
  std::condition_variable zu;
  bool beendet = false;
  int knopf = 0;

  // Calls the Meldung, unless the window's owner has left.
  template <typename F>
  void Rufe(F&& ruf) {
    std::lock_guard sperre(rufMutex);
    if (!verlassen) ruf(meldungen);
  }

  Zeiger Beschriftung(const std::string& text) {
    Zeiger l = b->gtk_label_new(nullptr);
    b->gtk_label_set_markup(l, Auszeichnung(b, text).c_str());
    b->gtk_label_set_line_wrap(l, 1);
    b->gtk_label_set_xalign(l, 0.0f);
    b->gtk_label_set_max_width_chars(l, 70);
    b->g_signal_connect_data(l, "activate-link", reinterpret_cast<Rueckruf>(&Zustand::LinkGeklickt), this, nullptr, 0);
    return l;
  }

  static int LinkGeklickt(Zeiger, const char* ziel, Zeiger daten) {
    auto* z = static_cast<Zustand*>(daten);
    if (ziel != nullptr) {
      const std::string text = ziel;
      z->Rufe([&](Meldungen& m) {
        if (m.link) m.link(text);
      });
    }
    return 1;  // handled: GTK opens nothing of its own
  }

  void Geklickt(int kennung) {
    if (!stumm.load()) {
      {
        std::lock_guard sperre(mutex);
        knopf = kennung;
      }
      Rufe([&](Meldungen& m) {
        if (m.knopf) m.knopf(kennung);
      });
    }
    SchliesseJetzt();
  }

  // The display has gone: closed as by the close box, without touching a widget.
  void Weggefallen() {
    if (!offen.exchange(false)) return;
    if (!stumm.load())
      Rufe([&](Meldungen& m) {
        if (m.knopf) m.knopf(Abbrechen);
      });
    {
      std::lock_guard sperre(mutex);
      if (!stumm.load()) knopf = Abbrechen;
      beendet = true;
    }
    zu.notify_all();
  }

  static void KnopfGeklickt(Zeiger, Zeiger daten) {
    auto* k = static_cast<Knopfdaten*>(daten);
    k->zustand->Geklickt(k->kennung);
  }

  static int Schliessfeld(Zeiger, Zeiger, Zeiger daten) {
    static_cast<Zustand*>(daten)->Geklickt(Abbrechen);
    return 1;
  }

  static void Ausklappen(Zeiger expander, Zeiger, Zeiger daten) {
    auto* z = static_cast<Zustand*>(daten);
    z->b->gtk_expander_set_label(
        expander, z->b->gtk_expander_get_expanded(expander) ? "Einzelheiten verbergen" : "Einzelheiten zeigen");
  }

  // The timer of one page's running bar; it ends with the page or the window.
  struct Takt {
    std::shared_ptr<Zustand> zustand;
    int seite;
  };
  static int Puls(Zeiger daten) {
    auto* takt = static_cast<Takt*>(daten);
    Zustand& z = *takt->zustand;
    if (!z.offen.load() || !z.pulst || z.seiten != takt->seite || z.balken == nullptr) {
      delete takt;
      return 0;
    }
    z.b->gtk_progress_bar_pulse(z.balken);
    return 1;
  }

  void Abgleich() {
    geweckt.store(false);
    if (!offen.load()) return;
    Zeichenflaeche flaeche(*this);
    Rufe([&](Meldungen& m) {
      if (m.abgleich) m.abgleich(flaeche);
    });
  }

  void SchliesseJetzt() {
    if (!offen.exchange(false)) return;
    b->gtk_widget_destroy(fenster);
    fenster = anweisung = inhalt = einzelheiten = balken = nullptr;
    knopfdaten.clear();
    {
      std::lock_guard sperre(mutex);
      if (stumm.load()) knopf = 0;
      beendet = true;
    }
    zu.notify_all();
    // GTK calls back no more; what is still queued holds its own reference.
    selbst.reset();
  }

  void Baue(const Seite& seite) {
    if (!offen.load()) return;
    if (fenster == nullptr) {
      fenster = b->gtk_window_new(Fensterart);
      b->gtk_window_set_position(fenster, Mitte);
      b->gtk_window_set_resizable(fenster, 0);
      b->gtk_container_set_border_width(fenster, 14);
      b->g_signal_connect_data(fenster, "delete-event", reinterpret_cast<Rueckruf>(&Zustand::Schliessfeld), this,
                               nullptr, 0);
    } else if (Zeiger alt = b->gtk_bin_get_child(fenster)) {
      b->gtk_widget_destroy(alt);
    }
    anweisung = inhalt = einzelheiten = balken = nullptr;
    pulst = false;
    ++seiten;
    b->gtk_window_set_title(fenster, seite.titel.c_str());

    Zeiger zeilen = b->gtk_box_new(Senkrecht, 12);
    Zeiger oben = b->gtk_box_new(Waagrecht, 12);
    Zeiger symbol = b->gtk_image_new_from_icon_name(
        seite.symbol == Symbol::Fehler ? "dialog-error" : "dialog-information", Dialoggroesse);
    b->gtk_widget_set_valign(symbol, Oben);
    b->gtk_box_pack_start(oben, symbol, 0, 0, 0);
    Zeiger texte = b->gtk_box_new(Senkrecht, 8);
    anweisung = b->gtk_label_new(nullptr);
    b->gtk_label_set_markup(anweisung, ("<span size=\"large\" weight=\"bold\">" + Auszeichnung(b, seite.anweisung) +
                                        "</span>").c_str());
    b->gtk_label_set_xalign(anweisung, 0.0f);
    b->gtk_box_pack_start(texte, anweisung, 0, 0, 0);
    inhalt = Beschriftung(seite.inhalt);
    b->gtk_box_pack_start(texte, inhalt, 0, 0, 0);
    b->gtk_box_pack_start(oben, texte, 1, 1, 0);
    b->gtk_box_pack_start(zeilen, oben, 1, 1, 0);

    if (seite.fortschritt) {
      balken = b->gtk_progress_bar_new();
      b->gtk_box_pack_start(zeilen, balken, 0, 0, 0);
      pulst = true;
      b->g_timeout_add(Pulstakt, &Zustand::Puls, new Takt{selbst, seiten});
    }
    if (seite.einzelheiten) {
      Zeiger expander = b->gtk_expander_new("Einzelheiten zeigen");
      b->g_signal_connect_data(expander, "notify::expanded", reinterpret_cast<Rueckruf>(&Zustand::Ausklappen), this,
                               nullptr, 0);
      einzelheiten = Beschriftung(*seite.einzelheiten);
      b->gtk_container_add(expander, einzelheiten);
      b->gtk_box_pack_start(zeilen, expander, 0, 0, 0);
    }
    Zeiger knoepfe = b->gtk_box_new(Waagrecht, 8);
    Zeiger vorgabe = nullptr;
    knopfdaten.clear();
    // Packed from the right end: the default button, first in the list, stands rightmost.
    for (const Knopf& k : seite.knoepfe) {
      Zeiger schalter = b->gtk_button_new_with_label(Knopftext(k).c_str());
      knopfdaten.push_back(std::make_unique<Knopfdaten>(Knopfdaten{this, k.kennung, schalter}));
      b->g_signal_connect_data(schalter, "clicked", reinterpret_cast<Rueckruf>(&Zustand::KnopfGeklickt),
                               knopfdaten.back().get(), nullptr, 0);
      b->gtk_box_pack_end(knoepfe, schalter, 0, 0, 0);
      if (vorgabe == nullptr) vorgabe = schalter;
    }
    b->gtk_box_pack_start(zeilen, knoepfe, 0, 0, 0);
    b->gtk_container_add(fenster, zeilen);
    b->gtk_widget_show_all(fenster);
    if (vorgabe != nullptr) {
      b->gtk_widget_set_can_default(vorgabe, 1);
      b->gtk_widget_grab_default(vorgabe);
      b->gtk_widget_grab_focus(vorgabe);
    }
    b->gtk_window_present(fenster);
  }
};

void Zeichenflaeche::LaufbalkenAus() { zustand_.pulst = false; }

void Zeichenflaeche::Balkenstand(int prozent) {
  if (zustand_.balken != nullptr) zustand_.b->gtk_progress_bar_set_fraction(zustand_.balken, prozent / 100.0);
}

void Zeichenflaeche::Inhalt(const std::string& text) {
  if (zustand_.inhalt != nullptr)
    zustand_.b->gtk_label_set_markup(zustand_.inhalt, Auszeichnung(zustand_.b, text).c_str());
}

namespace {

void MeldeAnzeigeWeg() noexcept {
  std::shared_ptr<Zustand> zustand;
  {
    std::lock_guard sperre(neuesterMutex);
    zustand = neuester.lock();
  }
  if (zustand) zustand->Weggefallen();
}

}  // namespace

bool Fenster::AnzeigeWeg() { return anzeigeWeg.load(); }

bool Fenster::Verfuegbar() { return !anzeigeWeg.load() && GtkDesProzesses() != nullptr; }

std::string_view Fenster::Name() { return "Fenster"; }

Fenster::Fenster(std::shared_ptr<Zustand> innen) : innen_(std::move(innen)) {}

std::unique_ptr<Fenster> Fenster::Zeige(const Seite& seite, Meldungen meldungen, std::chrono::milliseconds frist) {
  const Bibliothek* b = GtkDesProzesses();
  if (b == nullptr) return nullptr;
  auto innen = std::make_shared<Zustand>();
  innen->b = b;
  innen->meldungen = std::move(meldungen);
  innen->selbst = innen;
  AufGtkUndWarte(b, [innen, seite] { innen->Baue(seite); }, frist);
  {
    std::lock_guard sperre(neuesterMutex);
    neuester = innen;
  }
  return std::unique_ptr<Fenster>(new Fenster(std::move(innen)));
}

Fenster::~Fenster() {
  Schliesse();
  // Once the GTK thread has closed it, the window reports no more: a callback
  // still running there ends before the owner goes.
  AufGtkUndWarte(innen_->b, [] {}, Schliesszeit);
  std::lock_guard sperre(innen_->rufMutex);
  innen_->verlassen = true;
}

bool Fenster::Offen() const { return innen_->offen.load(); }

void Fenster::Wecke() {
  if (!innen_->offen.load() || innen_->geweckt.exchange(true)) return;
  AufGtk(innen_->b, [innen = innen_] { innen->Abgleich(); });
}

bool Fenster::Wechsle(const Seite& seite) {
  if (!innen_->offen.load()) return false;
  AufGtk(innen_->b, [innen = innen_, seite] { innen->Baue(seite); });
  return true;
}

void Fenster::Schliesse() {
  innen_->stumm.store(true);
  AufGtk(innen_->b, [innen = innen_] { innen->SchliesseJetzt(); });
}

int Fenster::WarteAufEnde() {
  std::unique_lock sperre(innen_->mutex);
  innen_->zu.wait(sperre, [&] { return innen_->beendet; });
  return innen_->knopf;
}

namespace {

// Opens a file or folder with the program the desktop associates with it (GIO).
void OeffneMitDesktop(const std::filesystem::path& pfad) {
  const Bibliothek* b = GtkDesProzesses();
  if (b == nullptr) return;
  Zeiger fehler = nullptr;
  char* uri = b->g_filename_to_uri(pfad.c_str(), nullptr, &fehler);
  if (uri == nullptr) {
    if (fehler != nullptr) b->g_error_free(fehler);
    return;
  }
  b->g_app_info_launch_default_for_uri(uri, nullptr, &fehler);
  if (fehler != nullptr) b->g_error_free(fehler);
  b->g_free(uri);
}

}  // namespace

void OeffneDatei(const std::filesystem::path& datei) { OeffneMitDesktop(datei); }

// The desktop's file managers take no file to select: its folder.
void ZeigeImOrdner(const std::filesystem::path& datei) { OeffneMitDesktop(datei.parent_path()); }

void OeffneOrdner(const std::filesystem::path& ordner) { OeffneMitDesktop(ordner); }

namespace probe {

namespace {

// Runs the work on the GTK thread with the window shown last, while it is open;
// false when there is none or GTK does not answer within seconds.
bool MitOffenem(const std::function<bool(Zustand&)>& arbeit) {
  std::shared_ptr<Zustand> zustand;
  {
    std::lock_guard sperre(neuesterMutex);
    zustand = neuester.lock();
  }
  if (!zustand) return false;
  auto gemacht = std::make_shared<std::atomic<bool>>(false);
  const bool beantwortet = AufGtkUndWarte(
      zustand->b,
      [zustand, arbeit, gemacht] {
        if (!zustand->offen.load() || zustand->fenster == nullptr) return;
        gemacht->store(arbeit(*zustand));
      },
      std::chrono::seconds(10));
  return beantwortet && gemacht->load();
}

}  // namespace

std::optional<Bild> Lies() {
  auto bild = std::make_shared<Bild>();
  const bool gelesen = MitOffenem([bild](Zustand& z) {
    const Bibliothek& b = *z.b;
    if (b.gtk_window_get_title == nullptr || b.gtk_label_get_text == nullptr) return false;
    if (const char* titel = b.gtk_window_get_title(z.fenster)) bild->titel = titel;
    for (Zeiger label : {z.anweisung, z.inhalt, z.einzelheiten})
      if (label != nullptr) bild->text += std::string(b.gtk_label_get_text(label)) + "\n";
    for (const auto& k : z.knopfdaten) bild->knoepfe.push_back(k->kennung);
    if (z.balken != nullptr && !z.pulst && b.gtk_progress_bar_get_fraction != nullptr)
      bild->prozent = static_cast<int>(b.gtk_progress_bar_get_fraction(z.balken) * 100 + 0.5);
    return true;
  });
  if (!gelesen) return std::nullopt;
  return std::move(*bild);
}

// The click is posted, not waited for: what it sets off (the installation's
// cancellation) may hold the GTK thread.
bool Klicke(int kennung) {
  return MitOffenem([kennung](Zustand& z) {
    if (z.b->gtk_button_clicked == nullptr) return false;
    for (const auto& k : z.knopfdaten)
      if (k->kennung == kennung) {
        AufGtk(z.b, [zustand = z.selbst, kennung, schalter = k->schalter] {
          // The click runs the button's handler at once, which may build the next page
          // and so replace the buttons: it comes after the look-up, never inside it.
          const bool steht = std::any_of(zustand->knopfdaten.begin(), zustand->knopfdaten.end(), [&](const auto& n) {
            return n->kennung == kennung && n->schalter == schalter;
          });
          if (steht) zustand->b->gtk_button_clicked(schalter);
        });
        return true;
      }
    return false;
  });
}

bool SchliesseFenster() {
  return MitOffenem([](Zustand& z) {
    if (z.b->gtk_window_close == nullptr) return false;
    // As the close box does: GTK asks the window with "delete-event".
    AufGtk(z.b, [zustand = z.selbst] {
      if (zustand->offen.load()) zustand->b->gtk_window_close(zustand->fenster);
    });
    return true;
  });
}

}  // namespace probe

}  // namespace velmar::fenster
