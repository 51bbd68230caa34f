#pragma once
// The mouse wheel never changes a value the cashier did not touch. Over a drop-down, a date, time or
// number field, or a slider that does not have the focus, the wheel scrolls the form the field sits in
// (the nearest scroll area that can still move that way) and leaves the value alone; a field the
// cashier clicked or tabbed into takes the wheel as always. Such a field no longer takes the focus
// from the wheel itself (Qt gives it to a drop-down or a spin box on a wheel step), so a step over
// it never makes it the field being edited.
//
// One rule for the whole program: installed once where the application is set up (the program's and
// the tests' main); every such field, the program's own and Qt's, follows it without opting in.
class QWidget;

// Installs the rule on the running application; calling it again does nothing.
void InstallWheelRule();

// Whether a wheel step over `widget` would change the value it holds (a drop-down, a date, time or
// number field, a slider; not a scroll bar).
bool IsWheelValueField(const QWidget* widget);
