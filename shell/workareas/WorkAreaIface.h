#pragma once
// What the main window knows of a work area: the frame or dialog it docks or opens, and nothing of how
// the area does its work. Every work-area interface derives from one of these two; the frame that
// implements an interface is itself the widget (it derives from TframeBase or TDialogBase as well).
#include <QWidget>

class TDialogBase;

class IWorkArea
{
public:
    virtual ~IWorkArea() = default;
    // The frame to dock; it belongs to the main window once docked.
    virtual QWidget* Widget() = 0;
    // A frame built late docks itself into its parent when it is built; Widget() builds it.
    virtual bool DocksItself() const { return false; }
};

class IWorkAreaDialog
{
public:
    virtual ~IWorkAreaDialog() = default;
    // The dialog, already placed over its owner form (as TFormBase::ChildForm places it); it frees
    // itself when it closes.
    virtual TDialogBase* Dialog() = 0;
};
