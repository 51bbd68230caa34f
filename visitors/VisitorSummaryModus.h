#pragma once
// The presentations of the visitor summary and the widths the main window gives its panel for them.
enum class TVisitorSummaryModus : unsigned char { vsmNone, vsmDocked, vsmFull };

// Widths of the visitor summary panel when docked (and hidden) and when open.
inline float VisitorSummaryDockedWidth = 50;
inline float VisitorSummaryOpenWidth = 200;
