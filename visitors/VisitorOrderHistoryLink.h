#pragma once
// The visitor editor and the summary open the loaded visitor's order history, which lives with the
// orders above this library: the main window hands the opener over at start-up. Without it the
// history button does nothing.
#include <functional>

class TframeBase;

// Opens the history over the form that owns the frame (its modal mask up while it is open).
inline std::function<void(TframeBase* openingFrame)> ShowVisitorOrderHistoryProc;
