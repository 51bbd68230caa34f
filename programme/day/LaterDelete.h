#pragma once
// Owns a widget of a rendering: freeing it hides it at once and deletes it from the event loop, so a
// rendering started from inside one of its own cells' click handlers never frees the cell under it.
#include <QWidget>
#include <memory>

struct TLaterDelete
{
    void operator()(QWidget* widget) const
    {
        widget->hide();
        widget->deleteLater();
    }
};

template <class T>
using TLaterPtr = std::unique_ptr<T, TLaterDelete>;
