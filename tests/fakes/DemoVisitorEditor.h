#pragma once
// The demo venue's visitor editing (DemoVisitorEditor.cpp): the three visitor form contexts and the
// characteristics of the preload, Bram Visser (1004) with two passes (one expired) and four wallet
// cards (strip cards with 1 and 3 rides, a money card, one the back end does not know), saving
// visitors ("/UpdateVisitor"; new ones from 2001; the search finds them by their data as saved), the balance look-up of the visitor's wallet cards
// ("/GetGiftCardInfo" with cardType "3") and the address look-up ("/AddressLookUp": 1234 AB in Demodorp,
// 3511 AA in Utrecht), editing Bram's passes ("/UpdatePass"), their documents as PDF
// ("/GetPassTemplate"), and pass photos kept per visitor ("/SetVisitorImage", "/GetVisitorImage").
// Installed last by InstallDemoVenue: it answers its own cases and hands the others to the routes
// before it.
#include "tests/fakes/FakeBackend.h"

void InstallDemoVisitorEditor(TFakeBackend& backend);
