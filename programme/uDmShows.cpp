#include "programme/uDmShows.h"

TdmShows* dmShows = nullptr;

TdmShows::TdmShows(QObject* owner) : QObject(owner)
{
    setObjectName(QStringLiteral("dmShows"));
    if (!dmShows)
        dmShows = this;
}

TdmShows::~TdmShows()
{
    if (dmShows == this)
        dmShows = nullptr;
}
