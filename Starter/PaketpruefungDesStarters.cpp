/*
 * Hands the launcher the ready-made Velmar check of the package library.
 */
#include "Starter/PaketpruefungDesStarters.h"

#include "Global.Pakete/Paketpruefungen.h"

namespace velmar::starter {

aktualisierung::Paketpruefung PaketpruefungDesStarters() { return pakete::Paketpruefungen::Velmar(); }

}  // namespace velmar::starter
