/*
 * Shows an installer window through GTK 3, whose functions are looked up at run time, so a system
 * without them yields no window rather than a failed start. The first query for GTK starts one
 * detached thread that initialises it and then runs its main loop. The public methods wrap their
 * work in a closure and queue it for that thread, where jobs run in the order they were posted.
 * The shared state, Fenster::Innen, is held by the window object, by queued jobs, by the pulse
 * timer and, while the window is open, by itself. A click goes the other way: the GTK thread calls
 * the caller's callbacks directly.
 */
#include "Plattform/Gtkfenster.h"

#include <dlfcn.h>

#include <condition_variable>
#include <cstdlib>
#include <future>
#include <mutex>
#include <string_view>
#include <thread>
#include <utility>

namespace velmar::gtk {

namespace {

// The few GTK 3, GLib and GIO functions the window uses, declared here: the
// launcher has no build dependency on GTK, only on its run-time library.
using Zeiger = void*;
using Quellfunktion = int (*)(Zeiger);
using Rueckruf = void (*)();

// With no GTK header to check against, each signature has to match the C function by hand; enums
// and gboolean travel as int. A field must bear the exact symbol name, because VELMAR_LADE uses it
// both as the field and as the string to look up.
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
};

template <typename F>
bool Lade(void* modul, const char* name, F& ziel) {
  ziel = reinterpret_cast<F>(dlsym(modul, name));
  return ziel != nullptr;
}

// The lookup stands left of && so that it runs for each name even after an earlier one failed. The
// macro expects the locals modul, b and ok around it.
#define VELMAR_LADE(name) ok = Lade(modul, #name, b.name) && ok

// GTK 3 from the system, loaded once; none when the library or one of its
// functions is missing.
const Bibliothek* LadeGtk() {
  // Looking up in this handle also searches the libraries GTK depends on, which is how the g_
  // functions of GLib and GIO are found. The handle stays open, as the stored function pointers
  // need the library to remain mapped.
  void* modul = dlopen("libgtk-3.so.0", RTLD_NOW | RTLD_LOCAL);
  if (modul == nullptr) return nullptr;
  // Static, because the returned pointer is used for the rest of the process, also by the GTK
  // thread.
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
  // All or nothing: whoever holds a non-null table may call every field without testing it.
  return ok ? &b : nullptr;
}

#undef VELMAR_LADE

constexpr int Fensterart = 0;       // GTK_WINDOW_TOPLEVEL
constexpr int Waagrecht = 0;        // GTK_ORIENTATION_HORIZONTAL
constexpr int Senkrecht = 1;        // GTK_ORIENTATION_VERTICAL
constexpr int Mitte = 1;            // GTK_WIN_POS_CENTER
constexpr int Dialoggroesse = 6;    // GTK_ICON_SIZE_DIALOG
constexpr int Oben = 1;             // GTK_ALIGN_START
constexpr int Pulstakt = 100;       // ms between two pulses of a running bar

// The GTK thread: the first window starts it, it runs the main loop for the rest
// of the process (GTK belongs to the thread that initialised it).
struct Gtk {
  const Bibliothek* b = nullptr;
  bool bereit = false;
};

// The static initialiser runs once, and threads that arrive meanwhile wait for it. Its result is
// kept even when it is null, so a display that appears later in the process is not noticed.
const Bibliothek* GtkDesProzesses() {
  static const Bibliothek* gtk = []() -> const Bibliothek* {
    const auto wayland = std::getenv("WAYLAND_DISPLAY");
    const auto x = std::getenv("DISPLAY");
    // An empty variable counts as unset, and one usable variable is enough: WAYLAND_DISPLAY=""
    // with DISPLAY=":0" goes on, while both empty returns before the library is even loaded.
    if ((wayland == nullptr || *wayland == '\0') && (x == nullptr || *x == '\0')) return nullptr;
    const Bibliothek* b = LadeGtk();
    if (b == nullptr) return nullptr;
    std::promise<bool> verbunden;
    auto ergebnis = verbunden.get_future();
    // b is captured by value because the main loop thread outlives this function; verbunden is a
    // local that the thread uses only to report, while get() below waits for that report.
    std::thread([b, &verbunden] {
      // Unlike gtk_init, this returns false when no display can be opened instead of ending the
      // process. It must run on the same thread as gtk_main.
      const bool ok = b->gtk_init_check(nullptr, nullptr) != 0;
      verbunden.set_value(ok);
      if (ok) b->gtk_main();
    }).detach();
    return ergebnis.get() ? b : nullptr;
  }();
  return gtk;
}

// Runs the work on the GTK thread; never waits for it.
void AufGtk(const Bibliothek* b, std::function<void()> arbeit) {
  // A C callback carries just one pointer, so the closure moves to the heap; the idle callback
  // takes over its ownership.
  auto* auftrag = new std::function<void()>(std::move(arbeit));
  b->g_idle_add(
      [](Zeiger daten) -> int {
        std::unique_ptr<std::function<void()>> a(static_cast<std::function<void()>*>(daten));
        (*a)();
        // Zero removes the idle source. Any other value would run the job again with a pointer
        // already deleted.
        return 0;
      },
      auftrag);
}

// The text as Pango markup: hyperlinks <a href="...">...</a> kept as links, all
// else (and what is inside them) escaped, so that "&" or "<" in a path shows as it is.
std::string Auszeichnung(const Bibliothek* b, std::string_view text) {
  // The length is passed along because a string_view part need not end in a null byte. GLib
  // allocates the result, so it is copied and then released with g_free.
  auto maskiert = [b](std::string_view teil) {
    char* m = b->g_markup_escape_text(teil.data(), static_cast<long>(teil.size()));
    std::string s(m);
    b->g_free(m);
    return s;
  };
  std::string aus;
  constexpr std::string_view Anfang = "<a href=\"", Zu = "\">", Ende = "</a>";
  // Each round handles one link and cuts it off the front. For 'Siehe <a href="x">Y</a>!' a is 6:
  // "Siehe " is escaped, the link is rebuilt around x and Y, and "!" remains for the next round,
  // which finds no link and returns. A link lacking one of its three parts leaves e at npos, so
  // the whole rest appears as plain text.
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

}  // namespace

// Lives as long as the window object or the GTK side needs it; touched only on
// the GTK thread, but for the closing signal.
struct Fenster::Innen {
  const Bibliothek* b = nullptr;
  // Schliesse empties both callbacks on the GTK thread, so neither is called once that job has
  // run.
  Knopfmeldung knopf;
  Linkmeldung link;
  // These three are plain pointers to widgets that GTK owns. inhalt and balken belong to the
  // current page, and balken stays null on a page without progress.
  Zeiger fenster = nullptr;
  Zeiger inhalt = nullptr;
  Zeiger balken = nullptr;
  bool pulst = false;
  // Goes from true to false once and never back, so a page change that arrives after closing
  // cannot open the window again.
  bool offen = true;
  int seiten = 0;  // counts the pages shown
  // A deliberate cycle: GTK's signal handlers carry the raw this pointer. SchliesseJetzt breaks
  // it; otherwise the object would never be freed.
  std::shared_ptr<Innen> selbst;  // keeps this alive while GTK holds pointers to it

  struct Knopfdaten {
    Innen* innen;
    int kennung;
  };
  // GTK keeps the address of each entry, so entries are allocated singly: growth of the vector
  // moves the unique_ptrs but not what they point to.
  std::vector<std::unique_ptr<Knopfdaten>> knopfdaten;

  Zeiger Beschriftung(const std::string& text) {
    Zeiger l = b->gtk_label_new(nullptr);
    b->gtk_label_set_markup(l, Auszeichnung(b, text).c_str());
    b->gtk_label_set_line_wrap(l, 1);
    b->gtk_label_set_xalign(l, 0.0f);
    b->gtk_label_set_max_width_chars(l, 70);
    b->g_signal_connect_data(l, "activate-link", reinterpret_cast<Rueckruf>(&Innen::LinkGeklickt), this, nullptr, 0);
    return l;
  }

  static int LinkGeklickt(Zeiger, const char* ziel, Zeiger daten) {
    auto* innen = static_cast<Innen*>(daten);
    if (innen->link && ziel != nullptr) innen->link(ziel);
    return 1;  // handled: GTK opens nothing of its own
  }

  // Any button closes the window after its id was reported. SchliesseJetzt may drop the last
  // reference to innen, and k belongs to innen, so nothing may be read from either afterwards.
  static void KnopfGeklickt(Zeiger, Zeiger daten) {
    auto* k = static_cast<Knopfdaten*>(daten);
    Innen* innen = k->innen;
    const int kennung = k->kennung;
    if (innen->knopf) innen->knopf(kennung);
    innen->SchliesseJetzt();
  }

  // Returning 1 stops GTK's default handling of the close request, which would destroy a window
  // that SchliesseJetzt has already destroyed.
  static int Schliessfeld(Zeiger, Zeiger, Zeiger daten) {
    auto* innen = static_cast<Innen*>(daten);
    if (innen->knopf) innen->knopf(Geschlossen);
    innen->SchliesseJetzt();
    return 1;
  }

  static void Ausklappen(Zeiger expander, Zeiger, Zeiger daten) {
    auto* innen = static_cast<Innen*>(daten);
    innen->b->gtk_expander_set_label(
        expander, innen->b->gtk_expander_get_expanded(expander) ? "Einzelheiten verbergen" : "Einzelheiten zeigen");
  }

  // The timer of one page's running bar; it ends with the page or the window.
  struct Takt {
    // Keeps the state alive until the timer's last tick, even when the window has closed in
    // between.
    std::shared_ptr<Innen> innen;
    int seite;
  };
  // Suppose page 1 and page 2 both show progress. Building page 2 raises seiten to 2 and starts a
  // second timer; at its next tick the first one finds 2 != 1 and ends, so the new bar is not
  // pulsed twice. Returning 0 removes the timer, so takt must be deleted exactly there.
  static int Puls(Zeiger daten) {
    auto* takt = static_cast<Takt*>(daten);
    Innen& innen = *takt->innen;
    if (!innen.offen || !innen.pulst || innen.seiten != takt->seite || innen.balken == nullptr) {
      delete takt;
      return 0;
    }
    innen.b->gtk_progress_bar_pulse(innen.balken);
    return 1;
  }

  // Safe to repeat: a click may close the window and the destructor's Schliesse then finds offen
  // false. fenster is set by then, since Neu queues Baue before any other job can be posted. The
  // reset of selbst must stay the last step, because it can destroy this object.
  void SchliesseJetzt() {
    if (!offen) return;
    offen = false;
    b->gtk_widget_destroy(fenster);
    fenster = inhalt = balken = nullptr;
    // GTK calls back no more; what is still queued holds its own reference.
    selbst.reset();
  }

  void Baue(const Seite& seite) {
    if (!offen) return;
    // The first page creates the window; later pages keep it and its close handler, and replace
    // only the content.
    if (fenster == nullptr) {
      fenster = b->gtk_window_new(Fensterart);
      b->gtk_window_set_position(fenster, Mitte);
      b->gtk_window_set_resizable(fenster, 0);
      b->gtk_container_set_border_width(fenster, 14);
      b->g_signal_connect_data(fenster, "delete-event", reinterpret_cast<Rueckruf>(&Innen::Schliessfeld), this,
                               nullptr, 0);
    } else if (Zeiger alt = b->gtk_bin_get_child(fenster)) {
      // A GTK window holds a single child, so the old page has to go before the new one is added.
      // Its labels, bar and buttons are destroyed with it, which is why the pointers to them are
      // cleared next.
      b->gtk_widget_destroy(alt);
    }
    inhalt = balken = nullptr;
    pulst = false;
    // Must come before the timer below is created, as that timer stores the new number.
    ++seiten;
    b->gtk_window_set_title(fenster, seite.titel.c_str());

    Zeiger zeilen = b->gtk_box_new(Senkrecht, 12);
    Zeiger oben = b->gtk_box_new(Waagrecht, 12);
    Zeiger symbol = b->gtk_image_new_from_icon_name(seite.fehler ? "dialog-error" : "dialog-information",
                                                    Dialoggroesse);
    b->gtk_widget_set_valign(symbol, Oben);
    b->gtk_box_pack_start(oben, symbol, 0, 0, 0);
    Zeiger texte = b->gtk_box_new(Senkrecht, 8);
    Zeiger anweisung = b->gtk_label_new(nullptr);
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
      // The timer owns this Takt and deletes it in Puls.
      b->g_timeout_add(Pulstakt, &Innen::Puls, new Takt{selbst, seiten});
    }
    if (seite.einzelheiten) {
      Zeiger expander = b->gtk_expander_new("Einzelheiten zeigen");
      b->g_signal_connect_data(expander, "notify::expanded", reinterpret_cast<Rueckruf>(&Innen::Ausklappen), this,
                               nullptr, 0);
      b->gtk_container_add(expander, Beschriftung(*seite.einzelheiten));
      b->gtk_box_pack_start(zeilen, expander, 0, 0, 0);
    }
    Zeiger knoepfe = b->gtk_box_new(Waagrecht, 8);
    Zeiger vorgabe = nullptr;
    // The old buttons pointed into this list; it may be emptied only because they were destroyed
    // above.
    knopfdaten.clear();
    // Packed from the right end: the default button, first in the list, stands rightmost.
    for (const Knopf& k : seite.knoepfe) {
      Zeiger schalter = b->gtk_button_new_with_label(k.text.c_str());
      knopfdaten.push_back(std::make_unique<Knopfdaten>(Knopfdaten{this, k.kennung}));
      b->g_signal_connect_data(schalter, "clicked", reinterpret_cast<Rueckruf>(&Innen::KnopfGeklickt),
                               knopfdaten.back().get(), nullptr, 0);
      b->gtk_box_pack_end(knoepfe, schalter, 0, 0, 0);
      if (vorgabe == nullptr) vorgabe = schalter;
    }
    b->gtk_box_pack_start(zeilen, knoepfe, 0, 0, 0);
    b->gtk_container_add(fenster, zeilen);
    b->gtk_widget_show_all(fenster);
    if (vorgabe != nullptr) {
      // The button must be marked as able to be the default, and already sit in its window, before
      // it can become the default that Enter triggers.
      b->gtk_widget_set_can_default(vorgabe, 1);
      b->gtk_widget_grab_default(vorgabe);
      b->gtk_widget_grab_focus(vorgabe);
    }
    b->gtk_window_present(fenster);
  }
};

// The first call may block while the GTK thread starts and tries the display; later calls read the
// stored result.
bool Fenster::Verfuegbar() { return GtkDesProzesses() != nullptr; }

Fenster::Fenster(std::shared_ptr<Innen> innen) : innen_(std::move(innen)) {}

// Returns once the first page is queued, possibly before anything is visible. knopf and link will
// be called on the GTK thread, not on the caller's.
std::unique_ptr<Fenster> Fenster::Neu(const Seite& seite, Knopfmeldung knopf, Linkmeldung link) {
  const Bibliothek* b = GtkDesProzesses();
  if (b == nullptr) return nullptr;
  auto innen = std::make_shared<Innen>();
  innen->b = b;
  innen->knopf = std::move(knopf);
  innen->link = std::move(link);
  innen->selbst = innen;
  AufGtk(b, [innen, seite] { innen->Baue(seite); });
  return std::unique_ptr<Fenster>(new Fenster(innen));
}

// Schliesse only queues the closing; Abgleich waits until it has happened, so no callback can run
// after destruction. For that reason the object must not be destroyed from within knopf or link:
// the GTK thread would wait for a job only it can run.
Fenster::~Fenster() {
  Schliesse();
  Abgleich();
}

void Fenster::Wechsle(const Seite& seite) {
  AufGtk(innen_->b, [innen = innen_, seite] { innen->Baue(seite); });
}

void Fenster::Inhalt(const std::string& text) {
  AufGtk(innen_->b, [innen = innen_, text] {
    if (innen->offen && innen->inhalt != nullptr)
      innen->b->gtk_label_set_markup(innen->inhalt, Auszeichnung(innen->b, text).c_str());
  });
}

// GTK takes a fraction from 0 to 1, so 37 becomes 0.37. Clearing pulst lets the timer end at its
// next tick; the bar does not pulse again until a new page is built.
void Fenster::Anteil(int prozent) {
  AufGtk(innen_->b, [innen = innen_, prozent] {
    if (!innen->offen || innen->balken == nullptr) return;
    innen->pulst = false;
    innen->b->gtk_progress_bar_set_fraction(innen->balken, prozent / 100.0);
  });
}

// Jobs run in order, so when this one runs, all that the caller queued before it is done. Must not
// be called on the GTK thread.
void Fenster::Abgleich() {
  std::promise<void> fertig;
  auto ende = fertig.get_future();
  AufGtk(innen_->b, [&fertig] { fertig.set_value(); });
  ende.wait();
}

void Fenster::Schliesse() {
  AufGtk(innen_->b, [innen = innen_] {
    innen->knopf = nullptr;
    innen->link = nullptr;
    innen->SchliesseJetzt();
  });
}

bool OeffneMitDesktop(const std::string& pfad) {
  const Bibliothek* b = GtkDesProzesses();
  if (b == nullptr) return false;
  Zeiger fehler = nullptr;
  char* uri = b->g_filename_to_uri(pfad.c_str(), nullptr, &fehler);
  if (uri == nullptr) {
    if (fehler != nullptr) b->g_error_free(fehler);
    return false;
  }
  const bool ok = b->g_app_info_launch_default_for_uri(uri, nullptr, &fehler) != 0;
  if (fehler != nullptr) b->g_error_free(fehler);
  b->g_free(uri);
  return ok;
}

}  // namespace velmar::gtk
